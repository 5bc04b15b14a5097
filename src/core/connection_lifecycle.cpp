#include "core/connection_lifecycle.h"

#include "session/kavelo_session.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLifecycle, "kavelo.mainwindow.connection", QtWarningMsg)

namespace {

using State = ConnectionLifecycle::SessionState;

constexpr StateTransition<State> kTransitions[] = {
    {State::Idle, State::Trying},
    {State::Trying, State::Connecting},
    {State::Trying, State::Idle},
    {State::Connecting, State::Connected},
    {State::Connecting, State::Idle},
    {State::Connected, State::Disconnecting},
    {State::Connected, State::Idle},
    {State::Disconnecting, State::Idle},
    {State::Connected, State::Reconnecting},
    {State::Trying, State::Reconnecting},
    {State::Connecting, State::Reconnecting},
    {State::Reconnecting, State::Trying},
    {State::Reconnecting, State::Idle},
    {State::Connected, State::Sleeping},
    {State::Reconnecting, State::Sleeping},
    {State::Sleeping, State::Reconnecting},
    {State::Sleeping, State::Idle},
};

} // namespace

ConnectionLifecycle::ConnectionLifecycle(KaveloSession& session_, ConnectionHost& host_,
                                         PowerOnRun& run_, const TickClock& clock_, QObject* parent)
    : QObject(parent), session(session_), host(host_), run(&run_),
      machine(lcLifecycle, kTransitions, SessionState::Idle), reconnect(clock_)
{
    machine.changed = [this](SessionState, SessionState to) { OnStateChanged(to); };
    connect(&session, &KaveloSession::Connected, this, &ConnectionLifecycle::OnSessionConnected);
    connect(&session, &KaveloSession::Closed, this, &ConnectionLifecycle::OnSessionClosed);
    connect(&session, &KaveloSession::BlocksDrawn, this, &ConnectionLifecycle::OnSessionDrew);
    connect(run, &PowerOnRun::Finished, this, &ConnectionLifecycle::OnPowerOnFinished);
}

void ConnectionLifecycle::SetPowerOnRun(PowerOnRun& next)
{
    disconnect(run, &PowerOnRun::Finished, this, &ConnectionLifecycle::OnPowerOnFinished);
    run = &next;
    connect(run, &PowerOnRun::Finished, this, &ConnectionLifecycle::OnPowerOnFinished);
}

void ConnectionLifecycle::SetOfflineCaption(const QString& text)
{
    caption.offline = text;
    emit ViewChanged();
}

bool ConnectionLifecycle::IsTransition(SessionState from, SessionState to)
{
    return InStateTable<SessionState>(kTransitions, from, to);
}

QString ConnectionLifecycle::StateName(SessionState s)
{
    return ::StateName(s);
}

bool ConnectionLifecycle::SetState(SessionState next)
{
    return machine.MoveTo(next);
}

void ConnectionLifecycle::OnStateChanged(SessionState to)
{
    if (to == SessionState::Connecting)
        caption.profile = host.CurrentProfile().profileName;
    else if (to == SessionState::Disconnecting)
        caption.profile.clear();
    else if (to == SessionState::Reconnecting)
        reconnect.StartWait();
    if (to == SessionState::Idle || to == SessionState::Disconnecting)
        reconnect.Wait().Cancel();
    emit ViewChanged();
    if (to == SessionState::Reconnecting)
        ShowReconnectCountdown();
}

QString ConnectionLifecycle::ButtonCaption() const
{
    // While a reconnect waits, the button is the way to stop it.
    const SessionState state = State();
    return SessionOpen() || state == SessionState::Reconnecting || state == SessionState::Sleeping
               ? QStringLiteral("Disconnect")
               : QStringLiteral("Connect");
}

bool ConnectionLifecycle::ButtonEnabled() const
{
    const SessionState state = State();
    return state == SessionState::Idle || state == SessionState::Connected ||
           state == SessionState::Reconnecting || state == SessionState::Sleeping;
}

QString ConnectionLifecycle::Caption() const
{
    return caption.Caption(QStringLiteral(" - Kavelo"));
}

QString ConnectionLifecycle::TrayHint() const
{
    return caption.TrayHint(kTrayHint);
}

void ConnectionLifecycle::ShowStatus(const QString& text, Qt::GlobalColor colour)
{
    qCDebug(lcLifecycle).noquote() << "status:" << text;
    statusText = text;
    statusColour = colour;
    emit StatusChanged(statusText, statusColour);
}

void ConnectionLifecycle::ConnectOrDisconnect()
{
    if (!ButtonEnabled())
        return; // a second attempt must not start while one is under way
    const SessionState state = State();
    if (state == SessionState::Connected) {
        SetState(SessionState::Disconnecting); // disabled until the close is reported
        CloseSessionSockets();
        session.Picture().ClearVideoFrame();
        return;
    }
    if (state == SessionState::Reconnecting || state == SessionState::Sleeping) {
        StopReconnecting();
        return;
    }
    reconnect.Wait().Cancel(); // a connect the user asked for is not retried
    StartConnect(false);
}

void ConnectionLifecycle::ConnectUnattended()
{
    if (State() != SessionState::Idle)
        return;
    reconnect.Wait().Reset();
    StartConnect(true);
}

void ConnectionLifecycle::StartConnect(bool automatic)
{
    reconnectFailure.clear();
    CloseSessionSockets();
    SetState(SessionState::Trying);
    // A refused login of an earlier attempt must not name the end of this one.
    session.ClearDisconnectReason();
    host.SaveSettings();
    ShowStatus(QStringLiteral("Trying to connect to '%1'").arg(host.CurrentProfile().profileName),
               Qt::black);
    // The attempt goes on when the run has finished; it may finish before Start returns. A
    // reconnect must not stop behind a message box that nobody may be there to close.
    powerOnAutomatic = automatic;
    host.AutoConnectorStarting(automatic);
    run->Start(host.ProfileSelected() ? &host.CurrentProfile() : nullptr, automatic);
}

void ConnectionLifecycle::OnPowerOnFinished(AutoConnectOutcome outcome, const QString& failure)
{
    if (State() != SessionState::Trying)
        return; // not a run this lifecycle waits for
    host.AutoConnectorEnded();
    const bool automatic = powerOnAutomatic;
    if (outcome == AutoConnectOutcome::Closed && automatic) {
        // The window of a reconnect is the user's one chance to stop it while it runs: closing
        // it ends reconnecting. The option stays ticked for the next lost session.
        caption.profile.clear();
        SetState(SessionState::Idle);
        session.Meter().Reset();
        ShowStatus(kReconnectStoppedText, Qt::red);
        return;
    }
    if (outcome != AutoConnectOutcome::Ready) {
        if (automatic)
            reconnectFailure = failure;
        OnSessionClosed();
        return;
    }
    host.FocusPicture();
    SetState(SessionState::Connecting);
    OpenSessionSockets();
}

void ConnectionLifecycle::OpenSessionSockets()
{
    const ConnectionProfile& profile = host.CurrentProfile();
    session.Open(profile.toppyIp, profile.toppyPort);
    host.OpenTfirSocket();
}

void ConnectionLifecycle::CloseSessionSockets()
{
    session.Close();
    host.CloseTfirSocket();
}

void ConnectionLifecycle::OnSessionConnected(int error)
{
    // A failed attempt: the closed event that follows ends it.
    if (error != 0)
        return;
    SetState(SessionState::Connected);
    // Reopened should it end, but the waits start anew only once it has worked: a server that
    // drops every session at once is not tried every 2 s.
    reconnect.Wait().Opened();
    session.SendLogin(host.CurrentProfile().pwdHash);
    session.SendHideOsd(host.HideOsd());
}

void ConnectionLifecycle::OnSessionClosed()
{
    const SessionState state = State();
    if (state == SessionState::Reconnecting)
        return; // its status line stays
    session.Meter().Reset();
    if (state == SessionState::Sleeping) {
        ShowStatus(KaveloSession::kDisconnectedText, Qt::red);
        return;
    }
    // Not after "Disconnect" (Disconnecting), a refused login, or a failed click on "Connect".
    if (reconnect.Reopens() && state != SessionState::Disconnecting &&
        session.DisconnectReason() != SessionEndReason::Auth) {
        SetState(SessionState::Reconnecting);
        return;
    }
    SetState(SessionState::Idle);
    ShowStatus(session.DisconnectReason() == SessionEndReason::Auth
                   ? KaveloSession::kAuthFailedText
                   : KaveloSession::kDisconnectedText,
               Qt::red);
}

void ConnectionLifecycle::OnSessionDrew()
{
    if (State() == SessionState::Connected)
        reconnect.Wait().Worked();
}

void ConnectionLifecycle::SuspendQuery()
{
    if (State() == SessionState::Reconnecting) {
        SetState(SessionState::Sleeping);
        ShowStatus(KaveloSession::kDisconnectedText, Qt::red);
        return;
    }
    if (!SessionOpen())
        return;
    // Only a session that was open comes back after the wake-up.
    if (reconnect.On() && State() == SessionState::Connected)
        SetState(SessionState::Sleeping);
    CloseSessionSockets();
    session.Picture().ClearVideoFrame();
    emit PictureChanged(session.Picture().LivePicture().rect());
}

void ConnectionLifecycle::Resumed()
{
    if (State() != SessionState::Sleeping)
        return;
    reconnect.Wait().Reset(); // the network may need a moment after the wake-up
    SetState(SessionState::Reconnecting);
}

void ConnectionLifecycle::SetAutoReconnect(bool on)
{
    reconnect.SetOn(on);
    if (!on)
        StopReconnecting();
}

void ConnectionLifecycle::StopReconnecting()
{
    reconnect.Wait().Cancel();
    if (State() != SessionState::Reconnecting && State() != SessionState::Sleeping)
        return;
    caption.profile.clear();
    SetState(SessionState::Idle);
    ShowStatus(KaveloSession::kDisconnectedText, Qt::red);
}

void ConnectionLifecycle::Tick()
{
    switch (
        reconnect.Tick(State() == SessionState::Connected, State() == SessionState::Reconnecting)) {
    case ReconnectOption::Step::Due:
        StartConnect(true);
        break;
    case ReconnectOption::Step::Countdown:
        ShowReconnectCountdown();
        break;
    case ReconnectOption::Step::None:
        break;
    }
}

void ConnectionLifecycle::ShowReconnectCountdown()
{
    const QString countdown = QStringLiteral("Reconnecting in %1 s").arg(reconnect.ShownSeconds());
    ShowStatus(reconnectFailure.isEmpty() ? countdown
                                          : reconnectFailure + QLatin1Char('\n') + countdown,
               Qt::red);
}
