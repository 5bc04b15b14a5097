#include "core/connection_lifecycle.h"

#include "platform/state_table.h"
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
                                         const TickClock& clock_, QObject* parent)
    : QObject(parent), session(session_), host(host_), wait(clock_)
{
    connect(&session, &KaveloSession::Connected, this, &ConnectionLifecycle::OnSessionConnected);
    connect(&session, &KaveloSession::Closed, this, &ConnectionLifecycle::OnSessionClosed);
    connect(&session, &KaveloSession::BlocksDrawn, this, &ConnectionLifecycle::OnSessionDrew);
}

void ConnectionLifecycle::SetOfflineCaption(const QString& text)
{
    offlineCaption = text;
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
    if (state == next)
        return true;
    if (!CheckStateChange(lcLifecycle(), IsTransition(state, next), state, next))
        return false;
    state = next;
    if (state == SessionState::Connecting) {
        captionProfile = host.CurrentProfile().profileName;
    } else if (state == SessionState::Disconnecting) {
        captionProfile.clear();
    } else if (state == SessionState::Reconnecting) {
        wait.Start();
        shownSeconds = -1;
    }
    if (state == SessionState::Idle || state == SessionState::Disconnecting)
        wait.Cancel();
    emit ViewChanged();
    if (state == SessionState::Reconnecting)
        ShowReconnectCountdown();
    return true;
}

QString ConnectionLifecycle::ButtonCaption() const
{
    // While a reconnect waits, the button is the way to stop it.
    return SessionOpen() || state == SessionState::Reconnecting || state == SessionState::Sleeping
               ? QStringLiteral("Disconnect")
               : QStringLiteral("Connect");
}

bool ConnectionLifecycle::ButtonEnabled() const
{
    return state == SessionState::Idle || state == SessionState::Connected ||
           state == SessionState::Reconnecting || state == SessionState::Sleeping;
}

QString ConnectionLifecycle::Caption() const
{
    return captionProfile.isEmpty() ? offlineCaption : captionProfile + QStringLiteral(" - Kavelo");
}

QString ConnectionLifecycle::TrayHint() const
{
    return captionProfile.isEmpty() ? kTrayHint : captionProfile;
}

void ConnectionLifecycle::ShowStatus(const QString& text, Qt::GlobalColor colour)
{
    qCDebug(lcLifecycle).noquote() << "status:" << text;
    statusText = text;
    session.Picture().ShowStatusText(text, colour);
    emit PictureChanged(session.Picture().LivePicture().rect());
}

void ConnectionLifecycle::ConnectOrDisconnect()
{
    if (!ButtonEnabled())
        return; // a second attempt must not start while one is under way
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
    wait.Cancel(); // a connect the user asked for is not retried
    StartConnect(false);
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
    // A reconnect must not stop behind a message box that nobody may be there to close.
    QString failure;
    const AutoConnectOutcome outcome = host.RunAutoConnector(automatic, &failure);
    if (outcome == AutoConnectOutcome::Closed && automatic) {
        // The window of a reconnect is the user's one chance to stop it while it runs: closing
        // it ends reconnecting. The option stays ticked for the next lost session.
        captionProfile.clear();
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
    wait.Opened();
    session.SendLogin(host.CurrentProfile().pwdHash);
    session.SendHideOsd(host.HideOsd());
}

void ConnectionLifecycle::OnSessionClosed()
{
    if (state == SessionState::Reconnecting)
        return; // its status line stays
    session.Meter().Reset();
    if (state == SessionState::Sleeping) {
        ShowStatus(KaveloSession::kDisconnectedText, Qt::red);
        return;
    }
    // Not after "Disconnect" (Disconnecting), a refused login, or a failed click on "Connect".
    if (autoReconnect && wait.Armed() && state != SessionState::Disconnecting &&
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
    if (state == SessionState::Connected)
        wait.Worked();
}

void ConnectionLifecycle::SuspendQuery()
{
    if (state == SessionState::Reconnecting) {
        SetState(SessionState::Sleeping);
        ShowStatus(KaveloSession::kDisconnectedText, Qt::red);
        return;
    }
    if (!SessionOpen())
        return;
    // Only a session that was open comes back after the wake-up.
    if (autoReconnect && state == SessionState::Connected)
        SetState(SessionState::Sleeping);
    CloseSessionSockets();
    session.Picture().ClearVideoFrame();
    emit PictureChanged(session.Picture().LivePicture().rect());
}

void ConnectionLifecycle::Resumed()
{
    if (state != SessionState::Sleeping)
        return;
    wait.Reset(); // the network may need a moment after the wake-up
    SetState(SessionState::Reconnecting);
}

void ConnectionLifecycle::SetAutoReconnect(bool on)
{
    autoReconnect = on;
    if (!on)
        StopReconnecting();
}

void ConnectionLifecycle::StopReconnecting()
{
    wait.Cancel();
    if (state != SessionState::Reconnecting && state != SessionState::Sleeping)
        return;
    captionProfile.clear();
    SetState(SessionState::Idle);
    ShowStatus(KaveloSession::kDisconnectedText, Qt::red);
}

void ConnectionLifecycle::Tick()
{
    if (state == SessionState::Connected)
        wait.Lasted();
    if (state != SessionState::Reconnecting)
        return;
    if (wait.Due())
        StartConnect(true);
    else
        ShowReconnectCountdown();
}

void ConnectionLifecycle::ShowReconnectCountdown()
{
    const qint64 seconds = wait.SecondsLeft();
    if (seconds == shownSeconds)
        return;
    shownSeconds = seconds;
    const QString countdown = QStringLiteral("Reconnecting in %1 s").arg(seconds);
    ShowStatus(reconnectFailure.isEmpty() ? countdown
                                          : reconnectFailure + QLatin1Char('\n') + countdown,
               Qt::red);
}
