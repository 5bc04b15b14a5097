#include "core/connection_lifecycle.h"
#include "platform/tick_clock.h"
#include "session/kavelo_session.h"
#include "wait_until.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using State = ConnectionLifecycle::SessionState;

// Answers for the window and writes down what the connection asked of it.
class RecordingHost : public ConnectionHost {
public:
    const ConnectionProfile& CurrentProfile() const override { return profile; }
    bool HideOsd() const override { return false; }
    void SaveSettings() override { calls << QStringLiteral("SaveSettings"); }
    void OpenTfirSocket() override { calls << QStringLiteral("OpenTfirSocket"); }
    void CloseTfirSocket() override { calls << QStringLiteral("CloseTfirSocket"); }
    void FocusPicture() override { calls << QStringLiteral("FocusPicture"); }
    void AutoConnectorStarting(bool) override { notices << QStringLiteral("starting"); }
    void AutoConnectorEnded() override { notices << QStringLiteral("ended"); }

    ConnectionProfile profile;
    bool autoConnectorResult = true;
    // The user closes the AutoConnector's window (Escape or the close box).
    bool userClosesAutoConnector = false;
    // What the AutoConnector says when it gives up.
    QString autoConnectorFailure;
    QStringList calls;
    QList<bool> unattendedRuns;
    // What a window that shows the AutoConnector's run was told.
    QStringList notices;
};

// The AutoConnector's run as the host's answers say; it ends before Start returns, or when the
// test says so while `held`.
class ScriptedRun : public PowerOnRun {
public:
    explicit ScriptedRun(RecordingHost& host_) : host(host_) {}

    void Start(const ConnectionProfile*, bool unattended) override
    {
        host.calls << QStringLiteral("RunAutoConnector");
        host.unattendedRuns << unattended;
        running = true;
        if (!held)
            End();
    }
    void Close() override
    {
        if (running)
            End(AutoConnectOutcome::Closed);
    }
    void End() { End(Answer()); }
    void End(AutoConnectOutcome outcome)
    {
        running = false;
        emit Finished(outcome, outcome == AutoConnectOutcome::GaveUp ? host.autoConnectorFailure
                                                                     : QString());
    }
    AutoConnectOutcome Answer() const
    {
        if (host.userClosesAutoConnector)
            return AutoConnectOutcome::Closed;
        return host.autoConnectorResult ? AutoConnectOutcome::Ready : AutoConnectOutcome::GaveUp;
    }

    RecordingHost& host;
    bool held = false;
    bool running = false;
};

class ConnectionLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        host.profile.profileName = QStringLiteral("Box");
        host.profile.toppyIp = QStringLiteral("127.0.0.1");
        host.profile.toppyPort = server.serverPort();
        lifecycle.SetOfflineCaption(QStringLiteral("Kavelo - V1"));
        QObject::connect(&lifecycle, &ConnectionLifecycle::ViewChanged, [this] {
            views << QStringLiteral("%1|%2|%3|%4")
                         .arg(ConnectionLifecycle::StateName(lifecycle.State()),
                              lifecycle.ButtonCaption(),
                              lifecycle.ButtonEnabled() ? QStringLiteral("on")
                                                        : QStringLiteral("off"),
                              lifecycle.Caption() + QLatin1Char('|') + lifecycle.TrayHint());
        });
    }

    // Clicks "Connect" and waits until the server holds the accepted socket.
    void Connect()
    {
        lifecycle.ConnectOrDisconnect();
        ASSERT_TRUE(WaitUntil([&] { return lifecycle.State() == State::Connected; }));
        ASSERT_TRUE(WaitUntil([&] { return server.hasPendingConnections(); }));
        peer.reset(server.nextPendingConnection());
    }

    ManualTickClock clock;
    KaveloSession session{clock};
    RecordingHost host;
    ScriptedRun run{host};
    ConnectionLifecycle lifecycle{session, host, run, clock};
    QTcpServer server;
    std::unique_ptr<QTcpSocket> peer;
    QStringList views;
};

// "Reconnect automatically" ticked: the attempts that follow a lost session, and their waits.
class ReconnectTest : public ConnectionLifecycleTest {
protected:
    void SetUp() override
    {
        ConnectionLifecycleTest::SetUp();
        lifecycle.SetAutoReconnect(true);
    }

    // The server drops the session the test holds.
    void LoseSession()
    {
        peer->close();
        ASSERT_TRUE(WaitUntil([&] { return lifecycle.State() != State::Connected; }));
    }

    // Lets `ms` pass on the clock, one timer tick at its end.
    void Pass(qint64 ms)
    {
        clock.Advance(ms);
        lifecycle.Tick();
    }

    qsizetype Attempts() const { return host.calls.count(QStringLiteral("RunAutoConnector")); }

    // The server sends one block of its picture (block 7, one word: its colour), and the
    // session draws it.
    void DrawABlock()
    {
        QSignalSpy drawn(&session, &KaveloSession::BlocksDrawn);
        peer->write(QByteArray::fromHex("07000000"
                                        "01000000"
                                        "0000ffff"));
        ASSERT_TRUE(WaitUntil([&] { return drawn.size() > 0; }));
    }

    // The wait under way runs out: the next attempt reaches the server, which accepts it.
    void NextAttemptConnects()
    {
        Pass(lifecycle.ReconnectWaitMs());
        ASSERT_TRUE(WaitUntil([&] { return lifecycle.State() == State::Connected; }));
        ASSERT_TRUE(WaitUntil([&] { return server.hasPendingConnections(); }));
        peer.reset(server.nextPendingConnection());
    }
};

TEST_F(ConnectionLifecycleTest, ConnectAndDisconnectWalkTheTableAndTheViewFollowsTheState)
{
    views.clear();
    Connect();
    EXPECT_EQ(host.calls, (QStringList{"CloseTfirSocket", "SaveSettings", "RunAutoConnector",
                                       "FocusPicture", "OpenTfirSocket"}));
    lifecycle.ConnectOrDisconnect();
    ASSERT_TRUE(WaitUntil([&] { return lifecycle.State() == State::Idle; }));
    EXPECT_EQ(views, (QStringList{
                         "Trying|Connect|off|Kavelo - V1|Kavelo",
                         "Connecting|Connect|off|Box - Kavelo|Box",
                         "Connected|Disconnect|on|Box - Kavelo|Box",
                         "Disconnecting|Disconnect|off|Kavelo - V1|Kavelo",
                         "Idle|Connect|on|Kavelo - V1|Kavelo",
                     }));
}

TEST_F(ConnectionLifecycleTest, EndsWithoutTheUserThatKeepTheProfileInTheCaption)
{
    // The AutoConnector gives up: Trying -> Idle, no socket opened.
    host.autoConnectorResult = false;
    views.clear();
    lifecycle.ConnectOrDisconnect();
    EXPECT_EQ(lifecycle.State(), State::Idle);
    EXPECT_FALSE(host.calls.contains(QStringLiteral("OpenTfirSocket")));
    EXPECT_EQ(views, (QStringList{"Trying|Connect|off|Kavelo - V1|Kavelo",
                                  "Idle|Connect|on|Kavelo - V1|Kavelo"}));

    // The server closes: Connected -> Idle, the caption still names the profile.
    host.autoConnectorResult = true;
    Connect();
    views.clear();
    peer->close();
    ASSERT_TRUE(WaitUntil([&] { return lifecycle.State() == State::Idle; }));
    EXPECT_EQ(views, (QStringList{"Idle|Connect|on|Box - Kavelo|Box"}));

    // A suspend closes a session too.
    Connect();
    lifecycle.SuspendQuery();
    ASSERT_TRUE(WaitUntil([&] { return lifecycle.State() == State::Idle; }));

    // A refused connect: Connecting -> Idle.
    server.close();
    lifecycle.ConnectOrDisconnect();
    EXPECT_EQ(lifecycle.State(), State::Connecting);
    ASSERT_TRUE(WaitUntil([&] { return lifecycle.State() == State::Idle; }));
}

TEST_F(ConnectionLifecycleTest, AnAttemptGoesOnWhenTheAutoConnectorsRunHasFinishedNotInsideIt)
{
    QList<QPair<QString, QColor>> statuses;
    QObject::connect(
        &lifecycle, &ConnectionLifecycle::StatusChanged,
        [&](const QString& text, const QColor& colour) { statuses << qMakePair(text, colour); });
    run.held = true;
    lifecycle.ConnectOrDisconnect();
    // Back at once while the run is under way: nothing is opened, no second attempt starts.
    EXPECT_EQ(lifecycle.State(), State::Trying);
    EXPECT_TRUE(lifecycle.PowerOnRunning());
    EXPECT_EQ(host.calls, (QStringList{"CloseTfirSocket", "SaveSettings", "RunAutoConnector"}));
    EXPECT_EQ(host.notices, QStringList{"starting"});
    EXPECT_EQ(statuses, (QList<QPair<QString, QColor>>{{"Trying to connect to 'Box'", Qt::black}}));
    lifecycle.ConnectOrDisconnect();
    clock.Advance(120000);
    lifecycle.Tick();
    EXPECT_EQ(host.calls.count(QStringLiteral("RunAutoConnector")), 1);

    // Its end moves the attempt on.
    run.End(AutoConnectOutcome::Ready);
    EXPECT_EQ(host.notices, (QStringList{"starting", "ended"}));
    EXPECT_EQ(lifecycle.State(), State::Connecting);
    EXPECT_FALSE(lifecycle.PowerOnRunning());
    ASSERT_TRUE(WaitUntil([&] { return lifecycle.State() == State::Connected; }));
    // A second end of the same run, or one the lifecycle did not start, changes nothing.
    run.End(AutoConnectOutcome::GaveUp);
    EXPECT_EQ(lifecycle.State(), State::Connected);
    EXPECT_EQ(host.notices, (QStringList{"starting", "ended"}));

    // A run that gives up ends the attempt with the red status line.
    lifecycle.ConnectOrDisconnect();
    ASSERT_TRUE(WaitUntil([&] { return lifecycle.State() == State::Idle; }));
    statuses.clear();
    lifecycle.ConnectOrDisconnect();
    run.End(AutoConnectOutcome::GaveUp);
    EXPECT_EQ(lifecycle.State(), State::Idle);
    EXPECT_EQ(statuses, (QList<QPair<QString, QColor>>{{"Trying to connect to 'Box'", Qt::black},
                                                       {"Disconnected", Qt::red}}));
    EXPECT_EQ(lifecycle.StatusColour(), QColor(Qt::red));
}

TEST_F(ConnectionLifecycleTest, RefusesAMoveOutsideTheTable)
{
    QSignalSpy changed(&lifecycle, &ConnectionLifecycle::ViewChanged);
    EXPECT_FALSE(lifecycle.SetState(State::Connected));
    EXPECT_FALSE(lifecycle.SetState(State::Disconnecting));
    EXPECT_EQ(lifecycle.State(), State::Idle);
    EXPECT_EQ(changed.size(), 0);
    EXPECT_TRUE(lifecycle.SetState(State::Idle)); // staying is no move

    EXPECT_TRUE(lifecycle.SetState(State::Trying));
    EXPECT_FALSE(lifecycle.SetState(State::Connected)); // not without the socket's connect
    EXPECT_EQ(lifecycle.State(), State::Trying);
    EXPECT_FALSE(ConnectionLifecycle::IsTransition(State::Disconnecting, State::Connected));
    EXPECT_EQ(ConnectionLifecycle::StateName(State::Disconnecting),
              QStringLiteral("Disconnecting"));
}

TEST_F(ReconnectTest, LostSessionIsReopenedAfterWaitsThatDoubleUpToAMinute)
{
    Connect();
    views.clear();
    LoseSession();
    EXPECT_EQ(lifecycle.State(), State::Reconnecting);
    // The button stops it; the caption still names the profile.
    EXPECT_EQ(views.value(0), QStringLiteral("Reconnecting|Disconnect|on|Box - Kavelo|Box"));
    EXPECT_EQ(lifecycle.StatusText(), QStringLiteral("Reconnecting in 2 s"));
    Pass(1000);
    EXPECT_EQ(lifecycle.StatusText(), QStringLiteral("Reconnecting in 1 s"));
    qint64 elapsed = 1000;

    // While the server stays away, each attempt's AutoConnector gives up.
    host.autoConnectorResult = false;
    QList<qint64> waits;
    for (int attempt = 0; attempt < 7; ++attempt) {
        const qint64 wait = lifecycle.ReconnectWaitMs();
        waits << wait;
        if (elapsed == 0) {
            EXPECT_EQ(lifecycle.StatusText(),
                      QStringLiteral("Reconnecting in %1 s").arg(wait / 1000));
        }
        const qsizetype before = Attempts();
        Pass(wait - elapsed - 1);
        elapsed = 0;
        EXPECT_EQ(Attempts(), before) << "too early after " << wait - 1 << " ms";
        Pass(1);
        EXPECT_EQ(Attempts(), before + 1);
        ASSERT_EQ(lifecycle.State(), State::Reconnecting);
    }
    EXPECT_EQ(waits, (QList<qint64>{2000, 4000, 8000, 16000, 32000, 60000, 60000}));

    // It goes through the AutoConnector as "Connect" does, and a session that works starts the
    // waits anew.
    host.autoConnectorResult = true;
    host.calls.clear();
    Pass(lifecycle.ReconnectWaitMs());
    ASSERT_TRUE(WaitUntil([&] { return lifecycle.State() == State::Connected; }));
    EXPECT_EQ(host.calls, (QStringList{"CloseTfirSocket", "SaveSettings", "RunAutoConnector",
                                       "FocusPicture", "OpenTfirSocket"}));
    ASSERT_TRUE(WaitUntil([&] { return server.hasPendingConnections(); }));
    peer.reset(server.nextPendingConnection());
    DrawABlock();
    LoseSession();
    EXPECT_EQ(lifecycle.ReconnectWaitMs(), 2000);

    // A reconnect whose socket connect fails waits longer too.
    server.close();
    Pass(2000);
    ASSERT_TRUE(WaitUntil([&] { return lifecycle.State() == State::Reconnecting; }));
    EXPECT_EQ(lifecycle.ReconnectWaitMs(), 4000);
}

TEST_F(ReconnectTest, AnAttemptTheAutoConnectorGivesUpOnSaysWhyAndWaitsWithoutABox)
{
    const QString why = QStringLiteral("Toppy is on but Kavelo does not respond");
    Connect();
    EXPECT_EQ(host.unattendedRuns, (QList<bool>{false})); // the user's click may show a box
    LoseSession();
    host.autoConnectorResult = false;
    host.autoConnectorFailure = why;
    Pass(2000);
    EXPECT_EQ(host.unattendedRuns, (QList<bool>{false, true}));
    EXPECT_EQ(lifecycle.State(), State::Reconnecting);
    EXPECT_EQ(lifecycle.StatusText(), why + QStringLiteral("\nReconnecting in 4 s"));
    Pass(1000);
    EXPECT_EQ(lifecycle.StatusText(), why + QStringLiteral("\nReconnecting in 3 s"));

    // The next attempt gets past the AutoConnector but its connect fails: no reason known.
    host.autoConnectorResult = true;
    server.close();
    Pass(3000);
    ASSERT_TRUE(WaitUntil([&] { return lifecycle.State() == State::Reconnecting; }));
    EXPECT_EQ(lifecycle.StatusText(), QStringLiteral("Reconnecting in 8 s"));

    // A click of the user's own that the AutoConnector gives up on is not retried.
    lifecycle.ConnectOrDisconnect(); // ends the wait
    host.autoConnectorResult = false;
    lifecycle.ConnectOrDisconnect();
    EXPECT_EQ(host.unattendedRuns.last(), false);
    EXPECT_EQ(lifecycle.State(), State::Idle);
    EXPECT_EQ(lifecycle.StatusText(), KaveloSession::kDisconnectedText);
}

TEST_F(ReconnectTest, WaitsGoOnGrowingUntilASessionHasDrawnOrLastedHalfAMinute)
{
    // The server accepts every attempt and drops it again at once: no session works.
    Connect();
    QList<qint64> waits;
    for (int attempt = 0; attempt < 7; ++attempt) {
        LoseSession();
        ASSERT_EQ(lifecycle.State(), State::Reconnecting);
        waits << lifecycle.ReconnectWaitMs();
        NextAttemptConnects();
        Pass(29000); // a while, but short of half a minute
    }
    EXPECT_EQ(waits, (QList<qint64>{2000, 4000, 8000, 16000, 32000, 60000, 60000}));

    // Either sign of a working session starts the waits anew.
    const std::function<void()> works[] = {
        [this] { DrawABlock(); }, [this] { Pass(1000); }, // with the 29 s above: half a minute
    };
    for (const auto& worked : works) {
        worked();
        LoseSession();
        EXPECT_EQ(lifecycle.ReconnectWaitMs(), 2000);
        NextAttemptConnects();
        LoseSession();
        EXPECT_EQ(lifecycle.ReconnectWaitMs(), 4000);
        NextAttemptConnects();
        Pass(29000);
    }
}

TEST_F(ReconnectTest, ClosingAReconnectsAutoConnectorStopsReconnecting)
{
    Connect();
    LoseSession();
    host.userClosesAutoConnector = true;
    views.clear();
    Pass(2000);
    EXPECT_EQ(Attempts(), 2);
    EXPECT_EQ(lifecycle.State(), State::Idle);
    EXPECT_EQ(views, (QStringList{"Trying|Connect|off|Box - Kavelo|Box",
                                  "Idle|Connect|on|Kavelo - V1|Kavelo"}));
    EXPECT_EQ(lifecycle.StatusText(), ConnectionLifecycle::kReconnectStoppedText);
    Pass(120000);
    EXPECT_EQ(Attempts(), 2);

    // The option stays on for the next lost session.
    EXPECT_TRUE(lifecycle.AutoReconnect());
    host.userClosesAutoConnector = false;
    Connect();
    LoseSession();
    EXPECT_EQ(lifecycle.State(), State::Reconnecting);

    // Closed on the user's own click, it ends as a click that gave up: no reconnect either.
    lifecycle.ConnectOrDisconnect();
    host.userClosesAutoConnector = true;
    lifecycle.ConnectOrDisconnect();
    EXPECT_EQ(lifecycle.State(), State::Idle);
    EXPECT_EQ(lifecycle.StatusText(), KaveloSession::kDisconnectedText);
}

TEST_F(ReconnectTest, NoReconnectAfterDisconnectRefusedLoginOrAFailedClick)
{
    const auto staysIdle = [this](const char* what) {
        EXPECT_EQ(lifecycle.State(), State::Idle) << what;
        const qsizetype before = Attempts();
        Pass(120000);
        EXPECT_EQ(Attempts(), before) << what;
    };

    Connect();
    lifecycle.ConnectOrDisconnect();
    ASSERT_TRUE(WaitUntil([&] { return lifecycle.State() == State::Idle; }));
    staysIdle("after Disconnect");

    Connect();
    // The server refuses the login with its notice (MSG_Notice, one word, NOTICE_AuthFailed),
    // then closes.
    peer->write(QByteArray::fromHex("d0070000"
                                    "01000000"
                                    "01000000"));
    ASSERT_TRUE(WaitUntil([&] { return session.DisconnectReason() == SessionEndReason::Auth; }));
    LoseSession();
    EXPECT_EQ(lifecycle.StatusText(), KaveloSession::kAuthFailedText);
    staysIdle("after a refused login");

    // A click on "Connect" that fails is the user's to repeat.
    server.close();
    lifecycle.ConnectOrDisconnect();
    ASSERT_TRUE(WaitUntil([&] { return lifecycle.State() != State::Connecting; }));
    staysIdle("after a failed click");
}

TEST_F(ReconnectTest, AConnectNoUserAskedForIsRetriedUnattended)
{
    // A program with no window connects at its start; its PVR may not be there yet.
    host.autoConnectorResult = false;
    lifecycle.ConnectUnattended();
    EXPECT_EQ(host.unattendedRuns, (QList<bool>{true}));
    EXPECT_EQ(lifecycle.State(), State::Reconnecting);
    EXPECT_EQ(lifecycle.ReconnectSeconds(), 2);

    // The connect itself fails: retried all the same, after a longer wait.
    host.autoConnectorResult = true;
    server.close();
    Pass(2000);
    ASSERT_TRUE(WaitUntil([&] { return lifecycle.State() == State::Reconnecting; }));
    EXPECT_EQ(lifecycle.ReconnectSeconds(), 4);
    EXPECT_EQ(host.unattendedRuns, (QList<bool>{true, true}));

    lifecycle.StopReconnecting();
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, host.profile.toppyPort));
    lifecycle.ConnectUnattended();
    ASSERT_TRUE(WaitUntil([&] { return lifecycle.State() == State::Connected; }));
    lifecycle.ConnectUnattended(); // only from Idle
    EXPECT_EQ(host.unattendedRuns.size(), 3);
}

TEST_F(ReconnectTest, DisconnectAnotherProfileOrUntickingEndTheWait)
{
    const std::function<void()> stops[] = {
        [this] { lifecycle.ConnectOrDisconnect(); },
        [this] { lifecycle.StopReconnecting(); },
        [this] { lifecycle.SetAutoReconnect(false); },
    };
    for (const auto& stop : stops) {
        lifecycle.SetAutoReconnect(true);
        Connect();
        LoseSession();
        ASSERT_EQ(lifecycle.State(), State::Reconnecting);
        views.clear();
        stop();
        EXPECT_EQ(views, (QStringList{"Idle|Connect|on|Kavelo - V1|Kavelo"}));
        EXPECT_EQ(lifecycle.StatusText(), KaveloSession::kDisconnectedText);
        const qsizetype before = Attempts();
        Pass(120000);
        EXPECT_EQ(Attempts(), before);
    }
}

TEST_F(ReconnectTest, ASessionClosedForASleepComesBackAfterTheWakeUp)
{
    Connect();
    lifecycle.SuspendQuery();
    ASSERT_TRUE(WaitUntil([&] { return !session.CommConnected(); }));
    EXPECT_EQ(lifecycle.State(), State::Sleeping);
    EXPECT_EQ(lifecycle.StatusText(), KaveloSession::kDisconnectedText);
    const qsizetype before = Attempts();
    Pass(120000); // no attempt while asleep
    EXPECT_EQ(Attempts(), before);

    lifecycle.Resumed();
    EXPECT_EQ(lifecycle.State(), State::Reconnecting);
    Pass(2000);
    ASSERT_TRUE(WaitUntil([&] { return lifecycle.State() == State::Connected; }));
    EXPECT_EQ(Attempts(), before + 1);

    // Not connected before the sleep: nothing after it. Unticked: as without the option.
    ASSERT_TRUE(WaitUntil([&] { return server.hasPendingConnections(); }));
    peer.reset(server.nextPendingConnection());
    lifecycle.ConnectOrDisconnect();
    ASSERT_TRUE(WaitUntil([&] { return lifecycle.State() == State::Idle; }));
    lifecycle.SuspendQuery();
    lifecycle.Resumed();
    EXPECT_EQ(lifecycle.State(), State::Idle);

    lifecycle.SetAutoReconnect(false);
    Connect();
    lifecycle.SuspendQuery();
    ASSERT_TRUE(WaitUntil([&] { return lifecycle.State() == State::Idle; }));
    lifecycle.Resumed();
    Pass(120000);
    EXPECT_EQ(lifecycle.State(), State::Idle);
}

} // namespace
