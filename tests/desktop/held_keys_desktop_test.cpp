// Keys let go after their modifier, on a real X server: the release that reaches the PVR is that
// of the code the press sent, whatever the modifiers are by then. Judged by pvrsim's log.
#include "desktop_session.h"
#include "qt_print.h"

#include <algorithm>

namespace {

// Ctrl+P is power, Ctrl+7 (and AltGr+7 outside Direct mode) is 7 of the remote; P and 7 alone
// are unmapped, so that a release looked up by the modifiers of the moment would send nothing.
const QByteArray kKeymap = "[Keymap]\r\n26=10012\r\n"
                           "[KeymapCtrl]\r\n50=1000A\r\n37=10007\r\n"
                           "[AltGr]\r\n37={\r\n";

constexpr int kCentralHeight = 808;
constexpr QPoint kDirectPanel{392 + 6, 5 + 12}; // left of the panel's text
constexpr QRgb kDirectOn = 0x00FF00;

struct HeldCase {
    const char* name;
    bool directMode;
    QStringList xdotool; // one xdotool run, so that no auto-repeat comes between
    QString code;        // the code sent, as pvrsim logs it without flags
};

void PrintTo(const HeldCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeldKeysDesktop : public KaveloWindowSession, public ::testing::WithParamInterface<HeldCase> {
protected:
    HeldKeysDesktop() { keymap = kKeymap; }
    QPoint Central(QPoint point)
    {
        return point + QPoint(0, GeometryOf(window).height - kCentralHeight);
    }
};

TEST_P(HeldKeysDesktop, ReleaseIsThatOfThePress)
{
    const HeldCase& c = GetParam();
    Connect();
    if (c.directMode) {
        Click(window, Central(kDirectPanel));
        ASSERT_TRUE(WaitForPixel(window, Central(kDirectPanel), kDirectOn));
    }
    const qsizetype from = PvrsimLog().size();
    Xdo(c.xdotool);
    const QString press = QStringLiteral("KEY 0x0001") + c.code;
    const QString release = QStringLiteral("KEY 0x0201") + c.code;
    // Any other key of the PVR ends the wait as well: a wrong one fails at once.
    const bool released = WaitUntil(
        [&] {
            const QStringList keys = LogSince(from).filter(QStringLiteral("KEY "));
            return keys.contains(release) ||
                   std::any_of(keys.cbegin(), keys.cend(),
                               [&](const QString& line) { return !line.endsWith(c.code); });
        },
        kTimeoutMs);
    const QStringList keys = LogSince(from).filter(QStringLiteral("KEY "));
    ASSERT_TRUE(released) << "no release: " << keys.join(u' ').toStdString();
    // A slow server may let the key repeat before its release; nothing else may come.
    ASSERT_GE(keys.size(), 2) << keys.join(u' ').toStdString();
    EXPECT_EQ(keys.first(), press);
    EXPECT_EQ(keys.last(), release);
    for (const QString& line : keys.mid(1, keys.size() - 2)) {
        EXPECT_TRUE(line == press || line == QStringLiteral("KEY 0x0101") + c.code)
            << keys.join(u' ').toStdString();
    }
    // Nothing stays held: the next Ctrl+P is a press of its own, in either mode.
    const qsizetype next = PvrsimLog().size();
    DesktopSession::Keys({QStringLiteral("ctrl+p")});
    EXPECT_EQ(
        WaitForLogEndingWith(QStringLiteral("KEY 0x0201000A"), next).filter(QStringLiteral("KEY ")),
        QStringList({"KEY 0x0001000A", "KEY 0x0201000A"}));
}

const QStringList kCtrlFirst = {QStringLiteral("keydown"), QStringLiteral("ctrl"),
                                QStringLiteral("keydown"), QStringLiteral("p"),
                                QStringLiteral("keyup"),   QStringLiteral("ctrl"),
                                QStringLiteral("keyup"),   QStringLiteral("p")};
const QStringList kAltGrFirst = {QStringLiteral("keydown"), QStringLiteral("ISO_Level3_Shift"),
                                 QStringLiteral("keydown"), QStringLiteral("7"),
                                 QStringLiteral("keyup"),   QStringLiteral("ISO_Level3_Shift"),
                                 QStringLiteral("keyup"),   QStringLiteral("7")};

INSTANTIATE_TEST_SUITE_P(
    Keys, HeldKeysDesktop,
    ::testing::Values(HeldCase{"CtrlLetGoFirst", false, kCtrlFirst, QStringLiteral("000A")},
                      HeldCase{"CtrlLetGoFirstInDirectMode", true, kCtrlFirst,
                               QStringLiteral("000A")},
                      HeldCase{"AltGrLetGoFirst", false, kAltGrFirst, QStringLiteral("0007")}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
