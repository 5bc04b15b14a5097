/*
 * Runs one PVR connection without a window and reports its progress as log lines. Parts owns the
 * session, the lifecycle and the remote, and answers what they ask of a host. SharedSession is
 * given references into Parts, so Parts is built first and the destructor detaches from it. Start
 * loads the keymap, starts the timer that drives keep-alives and lifecycle ticks, and connects;
 * Stop lets go of the keys, closes the connection and emits Stopped once the lifecycle is idle.
 */
#include "hub/hub_session.h"

#include "platform/data_folders.h"
#include "remote/keymaps.h"
#include "remote/remote_keys.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <utility>

namespace {

int ModelOf(const ConnectionProfile& profile)
{
    // An index outside the list of model names, such as -1, becomes kNoModel, so it is never used
    // to pick a keymap.
    const int model = profile.remoteImageIndex;
    return model >= 0 && model < remote::ModelNames().size() ? model : remote::kNoModel;
}

} // namespace

// The session and what it needs around it, made before the model that watches them: the
// profile, the TFIR link, and the window's part of the connection, which here has nobody to ask.
struct HubSession::Parts : ConnectionHost, SessionHost {
    Parts(const ConnectionProfile& profile_, const TickClock& clock_)
        : clock(clock_), profile(profile_), session(clock_), run(clock_),
          lifecycle(session, *this, run, clock_), remote(session, clock_)
    {
        session.SetHost(this);
    }
    ~Parts() override { session.SetHost(nullptr); }

    // ConnectionHost
    const ConnectionProfile& CurrentProfile() const override { return profile; }
    bool HideOsd() const override { return false; }
    void SaveSettings() override {}
    void OpenTfirSocket() override { tfir.Open(profile); }
    void CloseTfirSocket() override { tfir.Close(); }
    void FocusPicture() override {}
    // SessionHost: the viewers answer, whenever one does.
    bool AskSendSwitchOffWhileRecording() override { return false; }
    bool AnswersRecordingQuestionLater() override { return true; }

    // Members are built in this order: lifecycle and remote are given session, and lifecycle also
    // run, so those two come first. clock is only a reference and must outlive this object.
    const TickClock& clock;
    ConnectionProfile profile;
    TfirSender tfir;
    KaveloSession session;
    AutoConnectorRun run;
    ConnectionLifecycle lifecycle;
    RemoteControl remote;
};

HubSession::HubSession(const ConnectionProfile& profile, const QStringList& keymapFolders_,
                       const TickClock& clock, QObject* parent)
    : HubSession(std::make_unique<Parts>(profile, clock), keymapFolders_, parent)
{
}

// The base is initialised while parts_ still owns the object. The move afterwards hands over only
// the pointer, so the references given to the base stay valid.
HubSession::HubSession(std::unique_ptr<Parts> parts_, const QStringList& keymapFolders_,
                       QObject* parent)
    : SharedSession(parts_->session, parts_->lifecycle, parts_->remote, *parts_, parts_->clock,
                    true, parent),
      parts(std::move(parts_)), keymapFolders(keymapFolders_)
{
    parts->lifecycle.SetAutoReconnect(true);
    connect(&parts->session, &KaveloSession::Closed, this, &HubSession::CheckStopped);
    connect(&parts->lifecycle, &ConnectionLifecycle::ViewChanged, this, &HubSession::CheckStopped);
    connect(&parts->run, &AutoConnectorRun::LinesChanged, this, &HubSession::LogPowerOnLines);

    parts->session.Picture().ClearVideoFrame();
    parts->session.Picture().ShowStatusText(KaveloSession::kDisconnectedText, Qt::red);

    ticker.setInterval(kTickMs);
    connect(&ticker, &QTimer::timeout, this, [this] {
        parts->session.SendKeepAlive();
        parts->lifecycle.Tick();
    });
}

HubSession::~HubSession()
{
    // The parts go before the model that watches them.
    Detach();
    // The ticker and loggedLines are destroyed before parts, so a signal from a part on its way
    // out would otherwise run a slot on members already gone.
    for (QObject* part :
         {static_cast<QObject*>(&parts->session), static_cast<QObject*>(&parts->lifecycle),
          static_cast<QObject*>(&parts->run)})
        part->disconnect(this);
}

KaveloSession& HubSession::Session()
{
    return parts->session;
}

ConnectionLifecycle& HubSession::Lifecycle()
{
    return parts->lifecycle;
}

RemoteControl& HubSession::Remote()
{
    return parts->remote;
}

QStringList HubSession::KeymapFoldersFor(const QString& programFolder)
{
    return datafolders::SearchFolders(programFolder);
}

void HubSession::Start()
{
    const QString file = Keymaps::FileFor(keymapFolders, ModelOf(parts->profile));
    QString error;
    // Neither a failed load nor a missing file stops the connection; both are only logged.
    if (!parts->remote.Keyboard().Maps().Load(file, &error))
        emit LogLine(error);
    else if (!QFileInfo::exists(file))
        emit LogLine(QStringLiteral("No keymap file: %1 does not exist, so no key is mapped.")
                         .arg(QDir::toNativeSeparators(file)));
    ticker.start();
    parts->lifecycle.ConnectUnattended();
}

void HubSession::Stop()
{
    ReleaseKeys();
    parts->remote.Keyboard().ReleaseHeldKeys();
    parts->remote.Paste().Drop();
    // Comes before the close below, so that closing the session does not start a new attempt.
    parts->lifecycle.SetAutoReconnect(false);
    parts->run.Close();
    if (parts->lifecycle.State() == ConnectionLifecycle::SessionState::Connected)
        parts->lifecycle.ConnectOrDisconnect();
    else
        parts->lifecycle.CloseSessionSockets();
    ticker.stop();
    // Set only after the closing calls: signals emitted during them find it false and do nothing.
    // CheckStopped below then handles a state that is already Idle; otherwise a later Closed or
    // ViewChanged does.
    stopping = true;
    UpdateStatus();
    CheckStopped();
}

void HubSession::CheckStopped()
{
    if (stopping && parts->lifecycle.State() == ConnectionLifecycle::SessionState::Idle) {
        // Cleared before the signal, so that a slot calling back in here cannot emit Stopped twice
        // for one Stop.
        stopping = false;
        emit Stopped();
    }
}

void HubSession::LogPowerOnLines()
{
    const auto& lines = parts->run.Model().Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        // A step's countdown ("Waiting for Kavelo (9\")") is no new step.
        static const QRegularExpression countdown(QStringLiteral(R"(\s*\(\d+"\)$)"));
        // Trimmed first because the pattern is anchored at the end. With 9 and then 8 seconds left
        // the caption is the same "Waiting for Kavelo", which is logged once.
        const QString caption = lines[i].caption.trimmed().remove(countdown);
        if (caption.isEmpty() || caption == loggedLines[i])
            continue;
        loggedLines[i] = caption;
        emit LogLine(QStringLiteral("switching on: %1").arg(caption));
    }
}
