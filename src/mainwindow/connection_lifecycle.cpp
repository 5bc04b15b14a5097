/*
 * Takes one session from the connect click to its end as a small state machine.
 * ConnectOrDisconnect starts or ends it, and the session's Connected and Closed signals carry it
 * on from there. The button, the caption and the tray hint are worked out from what SetState
 * stores, so a listener reads them again on ViewChanged. The host supplies the profile, the
 * settings and the TFIR socket, which opens and closes together with the session's own.
 */
#include "connection_lifecycle.h"

#include "kavelo_session.h"
#include "state_table.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLifecycle, "kavelo.mainwindow.connection", QtWarningMsg)

namespace {

using State = ConnectionLifecycle::SessionState;

constexpr StateTransition<State> kTransitions[] = {
    {State::Idle, State::Trying},     {State::Trying, State::Connecting},
    {State::Trying, State::Idle},     {State::Connecting, State::Connected},
    {State::Connecting, State::Idle}, {State::Connected, State::Disconnecting},
    {State::Connected, State::Idle},  {State::Disconnecting, State::Idle},
};

} // namespace

ConnectionLifecycle::ConnectionLifecycle(KaveloSession& session_, ConnectionHost& host_,
                                         QObject* parent)
    : QObject(parent), session(session_), host(host_)
{
    connect(&session, &KaveloSession::Connected, this, &ConnectionLifecycle::OnSessionConnected);
    connect(&session, &KaveloSession::Closed, this, &ConnectionLifecycle::OnSessionClosed);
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

// Asking for the state already held succeeds without a signal; a change that CheckStateChange
// turns down leaves state and caption as they were. The profile name is copied on Connecting, so
// selecting another profile later does not alter the caption: a profile named Den gives "Den -
// Kavelo" throughout.
bool ConnectionLifecycle::SetState(SessionState next)
{
    if (state == next)
        return true;
    if (!CheckStateChange(lcLifecycle(), IsTransition(state, next), state, next))
        return false;
    state = next;
    if (state == SessionState::Connecting)
        captionProfile = host.CurrentProfile().profileName;
    else if (state == SessionState::Disconnecting)
        captionProfile.clear();
    emit ViewChanged();
    return true;
}

QString ConnectionLifecycle::ButtonCaption() const
{
    return SessionOpen() ? QStringLiteral("Disconnect") : QStringLiteral("Connect");
}

bool ConnectionLifecycle::ButtonEnabled() const
{
    return state == SessionState::Idle || state == SessionState::Connected;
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
    session.Picture().ShowStatusText(text, colour);
    emit PictureChanged(session.Picture().LivePicture().rect());
}

void ConnectionLifecycle::ConnectOrDisconnect()
{
    if (!ButtonEnabled())
        return; // a second attempt must not start while one is under way
    if (state == SessionState::Connected) {
        // The state changes before the sockets close, so that a closed report raised during the
        // close finds Disconnecting, from which the table allows Idle.
        SetState(SessionState::Disconnecting); // disabled until the close is reported
        CloseSessionSockets();
        session.Picture().ClearVideoFrame();
        return;
    }

    // Closing comes before Trying: a closed report raised within this call then leaves the state
    // at Idle instead of ending the new attempt.
    CloseSessionSockets();
    SetState(SessionState::Trying);
    // A refused login of an earlier attempt must not name the end of this one.
    session.ClearDisconnectReason();
    host.SaveSettings();
    ShowStatus(QStringLiteral("Trying to connect to '%1'").arg(host.CurrentProfile().profileName),
               Qt::black);
    // No socket is open yet, so no closed event would end a failed run; the handler is called
    // directly to bring back Idle and the status line.
    if (!host.RunAutoConnector()) {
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
    session.SendLogin(host.CurrentProfile().pwdHash);
    session.SendHideOsd(host.HideOsd());
}

void ConnectionLifecycle::OnSessionClosed()
{
    SetState(SessionState::Idle);
    ShowStatus(session.DisconnectReason() == SessionEndReason::Auth
                   ? KaveloSession::kAuthFailedText
                   : KaveloSession::kDisconnectedText,
               Qt::red);
    session.Meter().Reset();
}

// Leaves the state alone: OnSessionClosed sets it to Idle when the session reports the close.
// Without an open session there is nothing to do.
void ConnectionLifecycle::SuspendQuery()
{
    if (!SessionOpen())
        return;
    CloseSessionSockets();
    session.Picture().ClearVideoFrame();
    emit PictureChanged(session.Picture().LivePicture().rect());
}
