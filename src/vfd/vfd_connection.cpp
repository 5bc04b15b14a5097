#include "vfd/vfd_connection.h"

#include "platform/state_table.h"
#include "vfd/display_session.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcVfdConnection, "kavelo.vfd.connection", QtWarningMsg)

const QString VfdConnection::kTrayHint = QStringLiteral("KaveloVFD");

namespace {

using State = VfdConnection::LinkState;

constexpr StateTransition<State> kTransitions[] = {
    {State::Disconnected, State::Connecting}, {State::Connecting, State::Connected},
    {State::Connecting, State::Disconnected}, {State::Connected, State::Closing},
    {State::Connected, State::Disconnected},  {State::Closing, State::Disconnected},
    {State::Connected, State::Reconnecting},  {State::Connecting, State::Reconnecting},
    {State::Reconnecting, State::Connecting}, {State::Reconnecting, State::Disconnected},
    {State::Connecting, State::Closing},
};

} // namespace

VfdConnection::VfdConnection(DisplaySession& session_, VfdConnectionHost& host_,
                             const TickClock& clock_, QObject* parent)
    : QObject(parent), session(session_), host(host_), wait(clock_)
{
    connect(&session, &DisplaySession::Connected, this, &VfdConnection::OnSessionConnected);
    connect(&session, &DisplaySession::Closed, this, &VfdConnection::OnSessionClosed);
    connect(&session, &DisplaySession::FrameReceived, this, &VfdConnection::OnFrameReceived);
}

void VfdConnection::SetOfflineCaption(const QString& caption)
{
    offlineCaption = caption;
}

bool VfdConnection::IsTransition(LinkState from, LinkState to)
{
    return InStateTable<LinkState>(kTransitions, from, to);
}

QString VfdConnection::StateName(LinkState s)
{
    return ::StateName(s);
}

bool VfdConnection::SetState(LinkState next)
{
    if (state == next)
        return true;
    if (!CheckStateChange(lcVfdConnection(), IsTransition(state, next), state, next))
        return false;
    state = next;
    if (state == LinkState::Connecting) {
        const ConnectionProfile* profile = host.CurrentProfile();
        captionProfile = profile ? profile->profileName : QString();
        cannotConnectReason.clear();
    } else if (state == LinkState::Closing) {
        captionProfile.clear();
        cannotConnectReason.clear();
    } else if (state == LinkState::Reconnecting) {
        cannotConnectReason.clear();
        wait.Start();
        shownSeconds = wait.SecondsLeft();
    }
    if (state == LinkState::Disconnected || state == LinkState::Closing)
        wait.Cancel();
    emit ViewChanged();
    return true;
}

QString VfdConnection::ButtonCaption() const
{
    // While a connect is under way or a reconnect waits, the button is the way to stop it.
    return state == LinkState::Disconnected ? QStringLiteral("Connect")
                                            : QStringLiteral("Disconnect");
}

bool VfdConnection::ButtonEnabled() const
{
    return state != LinkState::Closing;
}

QString VfdConnection::Caption() const
{
    if (state == LinkState::Reconnecting)
        return QStringLiteral("%1 - Kavelo VFD (Reconnecting in %2 s)")
            .arg(captionProfile)
            .arg(shownSeconds);
    if (state == LinkState::Connecting)
        return QStringLiteral("%1 - Kavelo VFD (connecting...)").arg(captionProfile);
    if (!cannotConnectReason.isEmpty())
        return QStringLiteral("%1 - Kavelo VFD (cannot connect: %2)")
            .arg(cannotConnectProfile, cannotConnectReason);
    return captionProfile.isEmpty() ? offlineCaption
                                    : captionProfile + QStringLiteral(" - Kavelo VFD");
}

QString VfdConnection::TrayHint() const
{
    return captionProfile.isEmpty() ? kTrayHint : captionProfile;
}

void VfdConnection::ConnectOrDisconnect()
{
    if (!ButtonEnabled())
        return;
    if (state == LinkState::Connected || state == LinkState::Connecting) {
        // Closing cancels the wait: an attempt the user ended is not retried either.
        SetState(LinkState::Closing);
        session.CloseDisplaySocket();
        return;
    }
    if (state == LinkState::Reconnecting) {
        StopReconnecting();
        return;
    }
    wait.Cancel(); // a connect the user asked for is not retried
    StartConnect();
}

void VfdConnection::StartConnect()
{
    const ConnectionProfile* profile = host.CurrentProfile();
    if (!profile) {
        StopReconnecting();
        return;
    }
    SetState(LinkState::Connecting);
    QString reason;
    if (!session.OpenDisplaySocket(*profile, &reason)) {
        // No socket event will follow; the button must not stay disabled.
        if (autoReconnect && wait.Armed()) {
            SetState(LinkState::Reconnecting);
        } else {
            SetState(LinkState::Disconnected);
            ShowCannotConnect(reason);
        }
    }
    host.SaveSettings();
}

void VfdConnection::ShowCannotConnect(const QString& reason)
{
    // The caption names the profile selected now, as the user sees it in the list.
    if (const ConnectionProfile* profile = host.CurrentProfile()) {
        cannotConnectProfile = profile->profileName;
        cannotConnectReason = reason;
        emit ViewChanged();
    }
}

void VfdConnection::OnSessionConnected(int error)
{
    if (state != LinkState::Connecting)
        return;
    if (error != 0) {
        // The closed event that follows finds the state already left.
        if (autoReconnect && wait.Armed()) {
            SetState(LinkState::Reconnecting);
        } else {
            SetState(LinkState::Disconnected);
            ShowCannotConnect(session.ErrorText());
        }
        return;
    }
    // Should it end, it is opened again; the waits start anew only once it has worked.
    wait.Opened();
    SetState(LinkState::Connected);
}

void VfdConnection::OnSessionClosed()
{
    if (state == LinkState::Reconnecting)
        return;
    // Not after "Disconnect" (Closing); a failed connect has left Connecting already.
    if (autoReconnect && wait.Armed() && state == LinkState::Connected) {
        SetState(LinkState::Reconnecting);
        return;
    }
    SetState(LinkState::Disconnected);
}

void VfdConnection::OnFrameReceived()
{
    // A whole display frame is what only a working display server sends.
    if (state == LinkState::Connected)
        wait.Worked();
}

void VfdConnection::SetAutoReconnect(bool on)
{
    autoReconnect = on;
    if (!on)
        StopReconnecting();
}

void VfdConnection::StopReconnecting()
{
    wait.Cancel();
    if (state != LinkState::Reconnecting)
        return;
    captionProfile.clear();
    SetState(LinkState::Disconnected);
}

void VfdConnection::Tick()
{
    if (state == LinkState::Connected)
        wait.Lasted();
    if (state != LinkState::Reconnecting)
        return;
    if (wait.Due()) {
        StartConnect();
        return;
    }
    const qint64 seconds = wait.SecondsLeft();
    if (seconds != shownSeconds) {
        shownSeconds = seconds;
        emit ViewChanged();
    }
}
