// The viewer's window against the simulated PVR on loopback: the clock and the channel name are
// read back from the panel picture, a channel change shows, and the end of the simulator darkens
// the panel.
#include "kavelo_server.h"
#include "osd_model.h"
#include "panel_font.h"
#include "panel_model.h"
#include "protocol/protocol.h"
#include "protocol/vfd_elements.h"
#include "simulator.h"
#include "vfd/vfd_bitmap_store.h"
#include "vfd_window_harness.h"
#include "wait_until.h"

#include <QTcpSocket>

using namespace vfd;

namespace {

// Whether the picture shows the element lit: where its lit and unlit pictures differ, the
// picture must hold the lit one at most of those pixels.
bool LooksLit(const QImage& picture, VfdBitmapStore& bitmaps, int index)
{
    const VfdElement& e = Elements()[index];
    const QImage& on = bitmaps.Bitmap(e.baseName + "_On");
    const QImage& off = bitmaps.Bitmap(e.baseName + "_Off");
    int differing = 0, lit = 0;
    for (int y = 0; y < on.height(); ++y)
        for (int x = 0; x < on.width(); ++x) {
            const QPoint at(e.x + x, e.y + y);
            // Pixels that are the same in both bitmaps say nothing about the state, and those
            // beyond the panel's edge cannot be read, so neither kind counts.
            if (on.pixel(x, y) == off.pixel(x, y) || !picture.rect().contains(at))
                continue;
            ++differing;
            lit += picture.pixel(at) == on.pixel(x, y);
        }
    // A strict majority decides: of 40 differing pixels, 21 matching the lit bitmap mean lit, 20
    // do not. An element with no differing pixel counts as dark, which also avoids calling 0 of 0
    // lit.
    return differing > 0 && lit * 2 > differing;
}

class VfdE2E : public VfdWindowFixture {
protected:
    void SetUp() override
    {
        VfdWindowFixture::SetUp();
        SimulatorOptions options;
        options.kavelo.port = 0;
        options.vfd.port = 0;
        simulator = std::make_unique<Simulator>(options);
        QString error;
        ASSERT_TRUE(simulator->Start(&error)) << error.toStdString();
        // The profile gets the panel's port, not that of the Kavelo server. Both were asked for as
        // 0, so the real number exists only after Start() and the INI has to be written last.
        WriteIni(ProfileSection(1, QStringLiteral("Simulator"), simulator->Vfd().Port()));
    }

    bool ShowsClock(const QImage& picture, const QString& hhmm)
    {
        // Bit s of the mask tells whether segment s should be lit: a mask of binary 101 wants
        // segments 0 and 2 lit and 1 dark. Dark segments are compared too, so a leftover lit one
        // fails the match. The text needs at least kClockCells characters.
        for (int cell = 0; cell < kClockCells; ++cell) {
            const quint32 expected = panelfont::Segments14(hhmm.at(cell));
            for (int s = 0; s < k14SegCount; ++s)
                if (LooksLit(picture, bitmaps, ClockSegmentIndex(cell, s)) !=
                    bool(expected & (1u << s)))
                    return false;
        }
        return true;
    }

    bool ShowsText(const QImage& picture, const QString& text)
    {
        // TextCells() lays the name out in the panel's cells first; the loop reads kTextCells of
        // them, so cells beyond the name are checked as well.
        const QString cells = PanelModel::TextCells(text);
        for (int cell = 0; cell < kTextCells; ++cell) {
            const quint32 expected = panelfont::Segments17(cells.at(cell));
            for (int s = 0; s < k17SegCount; ++s)
                if (LooksLit(picture, bitmaps, TextSegmentIndex(cell, s)) !=
                    bool(expected & (1u << s)))
                    return false;
        }
        return true;
    }

    // Held by pointer so that the test can end the simulator while the window lives on.
    std::unique_ptr<Simulator> simulator;
    VfdBitmapStore bitmaps;
};

TEST_F(VfdE2E, ThePanelShowsTheSimulatedPvrUntilItGoesAway)
{
    VfdWindow& w = Start();
    w.show();
    w.Button_ConnectClick();
    // A reference into the simulator: it must not be used after simulator.reset() below. The clock
    // text and the name are copies.
    const OsdModel& osd = simulator->Kavelo().Model();
    const QString shownClock = osd.Clock().toString(QStringLiteral("HHmm"));
    const QString name = osd.ChannelName(osd.Channel());
    ASSERT_TRUE(WaitUntil([&] {
        return ShowsClock(w.Panel().Picture(), shownClock) && ShowsText(w.Panel().Picture(), name);
    })) << shownClock.toStdString()
        << " " << name.toStdString();
    EXPECT_EQ(w.Form().Button_Connect->text(), QStringLiteral("Disconnect"));

    // A remote key changes the channel; the panel follows.
    QTcpSocket remote;
    // A second client beside the window, on the Kavelo port. It logs in before sending keys, and
    // the window learns of their effect only through the panel.
    remote.connectToHost(QHostAddress::LocalHost, simulator->Kavelo().Port());
    ASSERT_TRUE(remote.waitForConnected(5000));
    remote.write(kavelo::ClientMessage(kavelo::MSG_Login, 0));
    remote.write(kavelo::ClientMessage(kavelo::MSG_Key, pvrkey::kChannelUp));
    // Has to be worked out before the wait: once the key has taken effect, Channel() + 1 would
    // name the channel after the wanted one.
    const QString next = osd.ChannelName(osd.Channel() + 1);
    ASSERT_TRUE(WaitUntil([&] { return ShowsText(w.Panel().Picture(), next); }))
        << next.toStdString();
    remote.write(kavelo::ClientMessage(kavelo::MSG_Key, pvrkey::kPlay));
    ASSERT_TRUE(WaitUntil([&] {
        return LooksLit(w.Panel().Picture(), bitmaps, FindElement(QStringLiteral("Play")));
    }));

    // The simulator ends: every element goes dark.
    remote.abort();
    simulator.reset();
    ASSERT_TRUE(
        WaitUntil([&] { return w.ConnectState() == VfdConnection::LinkState::Disconnected; }));
    // LooksLit() goes by majority, so the loop names an element that stayed lit, and the exact
    // comparison after it catches single stray pixels. The conversion gives both pictures the same
    // format for that.
    for (int i = 0; i < kElementCount; ++i)
        EXPECT_FALSE(LooksLit(w.Panel().Picture(), bitmaps, i)) << i;
    EXPECT_EQ(w.Panel().Picture(),
              bitmaps.Bitmap(QStringLiteral("VFD_Off")).convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Simulator - Kavelo VFD"));
}

} // namespace
