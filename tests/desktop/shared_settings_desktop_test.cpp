// Kavelo and KaveloVFD running side by side with one profiles INI, under their own Xvfb: what one
// program changes stays when the other, started before, saves or ends, also when both end at
// the same moment.
#include "desktop_session.h"

namespace {

class SharedSettingsDesktop : public DesktopSession {
protected:
    static QString Vfd()
    {
        return Program(QStringLiteral("KaveloVFD"), QStringLiteral(KAVELO_VFD_PATH));
    }

    bool WaitForIni(const QString& text)
    {
        return WaitUntil([&] { return IniText().contains(text); }, kTimeoutMs);
    }

    // File > Exit, by the keyboard.
    void Exit(const QString& window)
    {
        Focus(window);
        Keys({QStringLiteral("alt+f"), QStringLiteral("x")});
    }
    // Both windows asked to close in one go, as by their close boxes: the programs save within
    // milliseconds of each other.
    void CloseAtOnce(const QStringList& windows)
    {
        X(QStringLiteral(X_CLOSE_WINDOWS_PATH), windows);
    }
};

TEST_F(SharedSettingsDesktop, TheViewerStartedBeforeLeavesKavelosReconnectSetting)
{
    WriteProfiles("AutoReconnect=0\r\n");
    ProgramProcess& vfd = StartProgram(Vfd(), QStringLiteral("KaveloVFD"), {});
    const QString viewer = WaitForWindow(QStringLiteral("^Kavelo VFD - V"));
    ProgramProcess& kavelo = StartProgram(KaveloProgram(), QStringLiteral("Kavelo"), {});
    const QString main = WaitForWindow(QStringLiteral("^Kavelo - V"));
    ASSERT_FALSE(viewer.isEmpty()) << vfd.errors.toStdString();
    ASSERT_FALSE(main.isEmpty()) << kavelo.errors.toStdString();

    // File > Reconnect automatically, the fifth item; Kavelo saves at once.
    Focus(main);
    Keys({QStringLiteral("alt+f"), QStringLiteral("Down"), QStringLiteral("Down"),
          QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    ASSERT_TRUE(WaitForIni(QStringLiteral("\r\nAutoReconnect=1\r\n"))) << IniText().toStdString();

    // The viewer read 0 at its start and saves its settings when it ends.
    Exit(viewer);
    EXPECT_EQ(vfd.ExitCode(), 0) << vfd.errors.toStdString();
    EXPECT_TRUE(IniText().contains(QStringLiteral("\r\nAutoReconnect=1\r\n")))
        << IniText().toStdString();
    EXPECT_TRUE(IniText().contains(QStringLiteral("\r\nVfdLeft="))) << IniText().toStdString();
    EXPECT_TRUE(kavelo.Running());
}

TEST_F(SharedSettingsDesktop, BothEndingAtOnceKeepBothPlaces)
{
    WriteProfiles("");
    // A few rounds, each with new places, so that a lost write shows as an old or missing one.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        programs.clear();
        ProgramProcess& kavelo = StartProgram(KaveloProgram(), QStringLiteral("Kavelo"), {});
        ProgramProcess& vfd = StartProgram(Vfd(), QStringLiteral("KaveloVFD"), {});
        const QString main = WaitForWindow(QStringLiteral("^Kavelo - V"));
        const QString viewer = WaitForWindow(QStringLiteral("^Kavelo VFD - V"));
        ASSERT_FALSE(main.isEmpty()) << kavelo.errors.toStdString();
        ASSERT_FALSE(viewer.isEmpty()) << vfd.errors.toStdString();

        const QPoint mainPlace(100 + 10 * round, 30 + 5 * round);
        const QPoint viewerPlace(300 + 10 * round, 800 + 5 * round);
        for (const auto& [window, place] : {std::pair(main, mainPlace), {viewer, viewerPlace}})
            Xdo({QStringLiteral("windowmove"), QStringLiteral("--sync"), window,
                 QString::number(place.x()), QString::number(place.y())});
        CloseAtOnce(round % 2 ? QStringList{main, viewer} : QStringList{viewer, main});
        EXPECT_EQ(kavelo.ExitCode(), 0) << kavelo.errors.toStdString();
        EXPECT_EQ(vfd.ExitCode(), 0) << vfd.errors.toStdString();

        const QString ini = IniText();
        EXPECT_TRUE(ini.contains(
            QStringLiteral("\r\nLeft=%1\r\nTop=%2\r\n").arg(mainPlace.x()).arg(mainPlace.y())))
            << ini.toStdString();
        EXPECT_TRUE(ini.contains(QStringLiteral("\r\nVfdLeft=%1\r\nVfdTop=%2\r\n")
                                     .arg(viewerPlace.x())
                                     .arg(viewerPlace.y())))
            << ini.toStdString();
        EXPECT_FALSE(QFile::exists(Path(QStringLiteral("programs/KaveloProfiles.ini.lock"))));
    }
}

} // namespace
