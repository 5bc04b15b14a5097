// kavelo-hub's session against the simulated PVR, with no window: what its viewers see and send.
#include "hub/hub_session.h"
#include "kavelo_server.h"
#include "osd_model.h"
#include "platform/tick_clock.h"
#include "protocol/protocol.h"
#include "session/receive_buffer.h"
#include "session/screen.h"
#include "simulator.h"
#include "wait_until.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// The code KeyDown and KeyUp receive for Return; 0x0D is 13, the same value as the "\r" passed
// along as its text.
constexpr quint8 kReturnKey = 0x0D;
// Twenty seconds, handed to WaitUntil where a whole connection must come about first: the first
// picture, a reconnect or a refused password. The other waits keep WaitUntil's default.
constexpr int kSlowMs = 20000;

using State = HubModel::State;

// Returns 0 for equal pictures and -1 when the sizes differ, so callers must compare with 0
// exactly: a test for "not greater than 0" would take a wrong size for a match.
int Differences(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int differences = 0;
    // QImage::pixel gives ARGB, and the mask drops the top byte: 0xFF102030 and 0x00102030 count
    // as the same colour. Each comparison adds 0 or 1, so one pixel counts once however far apart
    // its colours are.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differences += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    return differences;
}

// A viewer that knows only what the hub sends it: a snapshot at the start and after each reset,
// then the blocks of every update, drawn as the session's own Screen draws them.
class Viewer {
public:
    explicit Viewer(HubModel& model) : hub(model)
    {
        // Runs before the signals are connected because it creates the Screen; the handlers below
        // dereference it.
        Restart();
        QObject::connect(&hub, &HubModel::PictureReset, [this] { Restart(); });
        // Applying the messages is only half of an update: the picture is compared after both
        // redraws, video blocks first, in the same order as in Restart.
        QObject::connect(&hub, &HubModel::BlocksDrawn, [this](const QByteArray& messages) {
            Apply(messages);
            screen->RedrawVideoMacroBlocks();
            screen->RedrawMacroBlocks();
        });
    }
    // Restart replaces the Screen behind this reference, so fetch it anew after events have run
    // instead of keeping it.
    const QImage& Picture() const { return screen->LivePicture(); }

private:
    // Builds a new Screen instead of clearing the old one, so nothing drawn before a reset can
    // hide a gap in the snapshot. It redraws all macro blocks, where an ordinary update calls
    // RedrawMacroBlocks.
    void Restart()
    {
        const HubModel::Snapshot snapshot = hub.PictureSnapshot();
        screen = std::make_unique<Screen>();
        // Background colour and video frame are set up before the messages are applied, so that
        // the snapshot's blocks land on a prepared screen.
        screen->SetBGColor(snapshot.backgroundColorRef);
        screen->ClearVideoFrame();
        Apply(snapshot.messages);
        screen->RedrawVideoMacroBlocks();
        screen->RedrawAllMacroBlocks();
    }
    // Decodes one batch into the Screen without redrawing; both callers do that themselves, as
    // they need different redraws.
    void Apply(const QByteArray& messages)
    {
        screen->BeginDataEvent();
        ScreenSink sink(*screen);
        // A trailing word keeps the last message from looking incomplete.
        QByteArray bytes = messages + QByteArray(9, '\xFF');
        // The length includes the nine filler bytes: 100 bytes of messages go in as 109.
        ReceiveBuffer::Dispatch(bytes.constData(), quint32(bytes.size()), sink);
    }

    // Held by reference, so the model must outlive the Viewer. The tests keep to this by making
    // Viewers local to the test body while the fixture owns the hub.
    HubModel& hub;
    std::unique_ptr<Screen> screen;
};

// Runs a real HubSession against a simulator in the same process. A test calls StartSimulator
// first and StartHub second, because the profile is filled with the ports the running simulator
// reports.
class HubSessionTest : public ::testing::Test {
protected:
    // Port 0 leaves the choice of a free port to the system; only the reconnect test passes fixed
    // ones. The function must stay void, since ASSERT_TRUE returns without a value.
    void StartSimulator(bool poweredOff, quint16 kaveloPort = 0, quint16 tfirPort = 0,
                        std::optional<QString> password = std::nullopt)
    {
        SimulatorOptions options;
        options.kavelo.password = password;
        options.kavelo.port = kaveloPort;
        options.vfd.port = 0;
        options.tfirEnabled = true;
        options.tfir.port = tfirPort;
        options.tfir.bootMilliseconds = 400;
        options.poweredOff = poweredOff;
        simulator = std::make_unique<Simulator>(options);
        QString error;
        ASSERT_TRUE(simulator->Start(&error)) << error.toStdString();
    }
    // Dereferences the simulator, so it must already be running. The password hash is copied here,
    // and a test that changes pwdHash has to do so before StartHub.
    ConnectionProfile Profile() const
    {
        ConnectionProfile profile;
        profile.profileName = QStringLiteral("Living room");
        profile.toppyIp = QStringLiteral("127.0.0.1");
        profile.toppyPort = simulator->Kavelo().Port();
        profile.tfirInUse = true;
        profile.tfirIp = simulator->Tfir()->Address();
        profile.tfirPort = simulator->Tfir()->Port();
        profile.tfirPingIp = QStringLiteral("127.0.0.1");
        profile.kaveloTimeout = 10;
        profile.pwdHash = pwdHash;
        return profile;
    }
    void StartHub()
    {
        hub = std::make_unique<HubSession>(Profile(),
                                           QStringList{QStringLiteral(KAVELO_KEYMAP_DIR)}, clock);
        // Both signals are connected before Start, so that the first log lines and states of the
        // session are recorded too.
        QObject::connect(hub.get(), &HubSession::LogLine,
                         [this](const QString& line) { log.append(line); });
        QObject::connect(hub.get(), &HubModel::StatusChanged,
                         [this] { states.append(hub->CurrentStatus().state); });
        hub->Start();
    }
    KaveloServer& Server() { return simulator->Kavelo(); }
    // Both conditions must hold in the same pass: a picture left over from before a lost
    // connection doesn't count, nor does a connected session whose picture still lags behind.
    bool ShowsTheServersPicture()
    {
        return WaitUntil(
            [&] {
                return hub->CurrentStatus().state == State::Connected &&
                       Differences(hub->Picture(), Server().Picture()) == 0;
            },
            kSlowMs);
    }
    // Searches the server's whole log, so it tells that a line has appeared, not how often or
    // when. Tests that care about number or order filter LogLines() themselves.
    bool Logged(const QString& line)
    {
        return WaitUntil([&] { return Server().LogLines().contains(line); });
    }
    // Pads to eight hex digits to match the server's log: code 0x2A becomes "KEY 0x0000002A".
    static QString Key(quint32 code) { return QString::asprintf("KEY 0x%08X", code); }

    // Members are destroyed in reverse order, so the hub goes before the simulator it talks to and
    // before this clock it was given.
    SystemTickClock clock;
    std::unique_ptr<Simulator> simulator;
    std::unique_ptr<HubSession> hub;
    QStringList log;
    QList<State> states;
    quint32 pwdHash = 0;
};

TEST_F(HubSessionTest, SwitchesThePvrOnAndAViewerDrawsWhatItShows)
{
    StartSimulator(true);
    StartHub();
    Viewer late(*hub); // joins before the session
    ASSERT_TRUE(ShowsTheServersPicture());
    EXPECT_TRUE(simulator->PoweredOn());
    // Looked up in the recorded states, because the current one is Connected by now.
    EXPECT_TRUE(states.contains(State::SwitchingOn));
    // The AutoConnector's steps go to the log once each, without their countdowns.
    const QStringList steps = log.filter(QStringLiteral("switching on: "));
    // Guards the next check, which would also pass on an empty list.
    EXPECT_FALSE(steps.isEmpty());
    EXPECT_EQ(steps.filter(QStringLiteral("\")")).size(), 0) << steps.join('\n').toStdString();
    const HubModel::Status status = hub->CurrentStatus();
    EXPECT_EQ(status.text, HubSession::kConnectedText);
    EXPECT_EQ(status.profile, QStringLiteral("Living room"));
    EXPECT_GT(status.bytesIn, 0u);
    EXPECT_TRUE(log.filter(QStringLiteral("Connected")).size() == 1)
        << log.join('\n').toStdString();

    // A viewer that joins now starts from the snapshot alone.
    Viewer joined(*hub);
    // Needs no wait: no events run between taking the snapshot and comparing, so no update can
    // slip in.
    EXPECT_EQ(Differences(joined.Picture(), hub->Picture()), 0);
    // Each key is followed to the server's log and back to an equal picture before the next goes
    // out.
    for (const quint32 code : {pvrkey::kMenu, pvrkey::kRingDown, pvrkey::kRingDown}) {
        ASSERT_TRUE(hub->PressKey(code));
        hub->ReleaseKey(code);
        ASSERT_TRUE(Logged(Key(code | kavelo::kKeyReleaseFlag)));
        ASSERT_TRUE(ShowsTheServersPicture());
    }
    // Proves that the keys opened the menu; without it the comparisons below could pass on a
    // picture that never changed.
    ASSERT_EQ(Server().Model().Screen(), OsdScreen::Menu);
    EXPECT_EQ(Differences(joined.Picture(), hub->Picture()), 0);
    EXPECT_EQ(Differences(late.Picture(), hub->Picture()), 0);
}

TEST_F(HubSessionTest, SendsKeysAndTextAsKavelosRemoteDoes)
{
    StartSimulator(false);
    StartHub();
    ASSERT_TRUE(ShowsTheServersPicture());

    // Held from press to release: the press alone, then the release flag.
    ASSERT_TRUE(hub->PressKey(pvrkey::kMenu));
    ASSERT_TRUE(Logged(Key(pvrkey::kMenu)));
    // Checked while the key is still held, as the release line must not appear before ReleaseKey.
    EXPECT_FALSE(Server().LogLines().contains(Key(pvrkey::kMenu | kavelo::kKeyReleaseFlag)));
    hub->ReleaseKey(pvrkey::kMenu);
    ASSERT_TRUE(Logged(Key(pvrkey::kMenu | kavelo::kKeyReleaseFlag)));
    ASSERT_TRUE(WaitUntil([&] { return Server().Model().Screen() == OsdScreen::Menu; }));

    // Return through the keymap opens the rename entry; the PVR switches Direct mode on.
    QSignalSpy direct(hub.get(), &HubModel::DirectModeChanged);
    hub->KeyDown(kReturnKey, QStringLiteral("\r"), {});
    hub->KeyUp(kReturnKey, {});
    ASSERT_TRUE(WaitUntil([&] { return hub->DirectModeOn(); }));
    EXPECT_EQ(direct.count(), 1);
    // The entry may already hold text, so the typed letters are expected after whatever was there.
    const QString before = Server().Model().EnteredText();
    ASSERT_TRUE(hub->TypeText(QStringLiteral("Hi")));
    EXPECT_TRUE(Logged(QStringLiteral("DIRECTKEY 0x48")));
    EXPECT_TRUE(WaitUntil([&] { return Server().Model().EnteredText() == before + "Hi"; }));

    // A pasted line break goes as 13 10, whatever its form.
    const int lines = int(Server().LogLines().size());
    ASSERT_TRUE(hub->PasteText(QStringLiteral("a\r\nb")));
    // 0x62 is "b", the last character pasted; once it is logged, the ones before it are too.
    ASSERT_TRUE(Logged(QStringLiteral("DIRECTKEY 0x62")));
    // Skips the lines logged before the paste, which include the DIRECTKEY lines of "Hi".
    const QStringList sent = Server().LogLines().mid(lines).filter(QStringLiteral("DIRECTKEY"));
    EXPECT_EQ(sent,
              (QStringList{"DIRECTKEY 0x61", "DIRECTKEY 0xD", "DIRECTKEY 0xA", "DIRECTKEY 0x62"}));

    // Stopping releases what a viewer still holds, then closes; nothing goes out after that.
    QSignalSpy stopped(hub.get(), &HubSession::Stopped);
    ASSERT_TRUE(hub->PressKey(pvrkey::kExit));
    hub->Stop();
    ASSERT_TRUE(WaitUntil([&] { return stopped.size() == 1; }));
    EXPECT_EQ(hub->CurrentStatus().state, State::Disconnected);
    EXPECT_TRUE(Logged(Key(pvrkey::kExit | kavelo::kKeyReleaseFlag)));
    EXPECT_TRUE(WaitUntil([&] { return Server().ClientCount() == 0; }));
    const int before2 = int(Server().LogLines().size());
    EXPECT_FALSE(hub->PressKey(pvrkey::kExit));
    EXPECT_FALSE(hub->TypeText(QStringLiteral("x")));
    EXPECT_FALSE(hub->PasteText(QStringLiteral("x")));
    // Gives anything sent by mistake a chance to arrive before the log is counted again.
    QCoreApplication::processEvents();
    EXPECT_EQ(Server().LogLines().size(), before2);
}

TEST_F(HubSessionTest, TheFirstAnswerCountsAndTheSessionComesBackOnItsOwn)
{
    StartSimulator(false);
    StartHub();
    ASSERT_TRUE(ShowsTheServersPicture());
    QSignalSpy asked(hub.get(), &HubModel::QuestionAsked);
    QSignalSpy closed(hub.get(), &HubModel::QuestionClosed);

    for (const quint32 code : {pvrkey::kRecord, pvrkey::kPower}) {
        ASSERT_TRUE(hub->PressKey(code));
        hub->ReleaseKey(code);
        if (code == pvrkey::kRecord) {
            // The recording must be running before the power key is sent, since the question
            // expected next is about it.
            ASSERT_TRUE(WaitUntil([&] { return Server().Model().Recording(); }));
        }
    }
    ASSERT_TRUE(WaitUntil([&] { return asked.count() == 1; }));
    const int id = asked.at(0).at(0).toInt();
    EXPECT_EQ(asked.at(0).at(1).toString(), KaveloSession::kRecordingQuestion);
    // An answer counts only with the id of the open question: if that is 7, an answer to 8 leaves
    // it open.
    hub->AnswerQuestion(id + 1, false); // not the open one
    EXPECT_EQ(closed.count(), 0);
    hub->AnswerQuestion(id, true);
    hub->AnswerQuestion(id, false); // a second viewer, too late
    EXPECT_EQ(closed.count(), 1);
    ASSERT_TRUE(WaitUntil([&] { return Server().Model().Standby(); }));
    // One switch-off key in the log shows that the late second answer neither repeated nor undid
    // the first.
    EXPECT_EQ(Server().LogLines().filter(Key(kavelo::kSwitchOffKeyCode)).size(), 1);

    // The PVR goes away and comes back on the same ports.
    const quint16 kaveloPort = Server().Port();
    // Both ports are read before the simulator is destroyed, because the hub keeps the profile it
    // was started with and will look for the PVR there.
    const quint16 tfirPort = simulator->Tfir()->Port();
    simulator.reset();
    ASSERT_TRUE(WaitUntil([&] { return hub->CurrentStatus().state == State::Reconnecting; }));
    EXPECT_GT(hub->CurrentStatus().reconnectSeconds, 0);
    EXPECT_TRUE(hub->CurrentStatus().text.contains(QStringLiteral("Reconnecting in ")));
    StartSimulator(false, kaveloPort, tfirPort);
    ASSERT_TRUE(ShowsTheServersPicture());
    EXPECT_EQ(hub->CurrentStatus().reconnectSeconds, -1);
}

TEST_F(HubSessionTest, ARefusedPasswordIsSaidAtOnceAndNeverLogged)
{
    StartSimulator(false, 0, 0, QStringLiteral("secret"));
    pwdHash = 0x5EC2E7AB; // not the hash of the PVR's password
    StartHub();
    ASSERT_TRUE(WaitUntil([&] { return hub->CurrentStatus().state == State::AuthenticationFailed; },
                          kSlowMs));
    EXPECT_EQ(hub->CurrentStatus().text, KaveloSession::kAuthFailedText);
    // -1 means that no reconnect is pending: a refused password is not retried by countdown,
    // unlike a lost connection.
    EXPECT_EQ(hub->CurrentStatus().reconnectSeconds, -1);
    const QString all = log.join('\n');
    EXPECT_TRUE(all.contains(QStringLiteral("AuthenticationFailed"))) << all.toStdString();
    // Looks for the hash in hex and in decimal as well as for the password itself, ignoring case
    // because hex digits may be printed in capitals.
    for (const QString& secret :
         {QStringLiteral("5ec2e7ab"), QString::number(pwdHash), QStringLiteral("secret")})
        EXPECT_FALSE(all.contains(secret, Qt::CaseInsensitive)) << all.toStdString();
}

} // namespace
