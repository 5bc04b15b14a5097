/*
 * Runs the viewer's link as a state machine, fed by the button, the session's signals and the
 * window's timer. Each of these asks SetState for a move; the machine's changed hook then updates
 * the caption data and the wait and emits ViewChanged, from which the window reads the button,
 * caption and tray hint again. The reconnect option decides whether a lost link or a failed
 * attempt leads to Reconnecting or to Disconnected. Moves come before the socket calls they belong
 * to, because the session's handlers judge an event by the current state.
 */
#include "vfd/vfd_connection.h"

#include "vfd/display_session.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcVfdConnection, "kavelo.vfd.connection", QtWarningMsg)

const QString VfdConnection::kTrayHint = QStringLiteral("KaveloVFD");

namespace {

using State = VfdConnection::LinkState;

// Closing leads to Disconnected alone, so a new connect has to wait for the close to be reported.
// Disconnected has no edge to Reconnecting: once the link is given up, it takes a click to start
// again.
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
    : QObject(parent), session(session_), host(host_),
      machine(lcVfdConnection, kTransitions, LinkState::Disconnected), reconnect(clock_)
{
    // Hanging the side effects on the machine keeps them with the move itself, whichever method
    // asked for it.
    machine.changed = [this](LinkState, LinkState to) { OnStateChanged(to); };
    connect(&session, &DisplaySession::Connected, this, &VfdConnection::OnSessionConnected);
    connect(&session, &DisplaySession::Closed, this, &VfdConnection::OnSessionClosed);
    connect(&session, &DisplaySession::FrameReceived, this, &VfdConnection::OnFrameReceived);
}

void VfdConnection::SetOfflineCaption(const QString& text)
{
    caption.offline = text;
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
    return machine.MoveTo(next);
}

void VfdConnection::OnStateChanged(LinkState to)
{
    // The profile's name is taken when the attempt starts, so the caption goes on naming that
    // profile if the selection changes later. Moving to Disconnected clears neither the name nor
    // the reason here.
    if (to == LinkState::Connecting) {
        const ConnectionProfile* profile = host.CurrentProfile();
        caption.profile = profile ? profile->profileName : QString();
        cannotConnectReason.clear();
    } else if (to == LinkState::Closing) {
        caption.profile.clear();
        cannotConnectReason.clear();
    } else if (to == LinkState::Reconnecting) {
        cannotConnectReason.clear();
        reconnect.StartWait();
    }
    // Both states mean that no further attempt is wanted, so a wait still armed must not start
    // one.
    if (to == LinkState::Disconnected || to == LinkState::Closing)
        reconnect.Wait().Cancel();
    emit ViewChanged();
}

QString VfdConnection::ButtonCaption() const
{
    // While a connect is under way or a reconnect waits, the button is the way to stop it.
    return State() == LinkState::Disconnected ? QStringLiteral("Connect")
                                              : QStringLiteral("Disconnect");
}

bool VfdConnection::ButtonEnabled() const
{
    return State() != LinkState::Closing;
}

QString VfdConnection::Caption() const
{
    // The order matters: a wait or an attempt under way comes before an old failure, and a failure
    // before the ordinary caption. The reason is cleared on entering Connecting, Closing and
    // Reconnecting, so it shows while disconnected.
    if (State() == LinkState::Reconnecting)
        return QStringLiteral("%1 - Kavelo VFD (Reconnecting in %2 s)")
            .arg(caption.profile)
            .arg(reconnect.ShownSeconds());
    if (State() == LinkState::Connecting)
        return QStringLiteral("%1 - Kavelo VFD (connecting...)").arg(caption.profile);
    if (!cannotConnectReason.isEmpty())
        return QStringLiteral("%1 - Kavelo VFD (cannot connect: %2)")
            .arg(cannotConnectProfile, cannotConnectReason);
    return caption.Caption(QStringLiteral(" - Kavelo VFD"));
}

QString VfdConnection::TrayHint() const
{
    return caption.TrayHint(kTrayHint);
}

void VfdConnection::ConnectOrDisconnect()
{
    if (!ButtonEnabled())
        return;
    if (State() == LinkState::Connected || State() == LinkState::Connecting) {
        // Closing cancels the wait: an attempt the user ended is not retried either.
        SetState(LinkState::Closing);
        // The socket is closed after the move to Closing. If Closed arrived with the state still
        // Connected, OnSessionClosed would take it for a lost link and could start a reconnect.
        session.CloseDisplaySocket();
        return;
    }
    if (State() == LinkState::Reconnecting) {
        StopReconnecting();
        return;
    }
    reconnect.Wait().Cancel(); // a connect the user asked for is not retried
    StartConnect();
}

void VfdConnection::StartConnect()
{
    // Reached from the button and from Tick. Without a profile a waiting reconnect ends in
    // Disconnected; after a click the state simply stays Disconnected.
    const ConnectionProfile* profile = host.CurrentProfile();
    if (!profile) {
        StopReconnecting();
        return;
    }
    // The move precedes the open because OnSessionConnected ignores an event that finds another
    // state than Connecting.
    SetState(LinkState::Connecting);
    QString reason;
    if (!session.OpenDisplaySocket(*profile, &reason)) {
        // No socket event will follow; the button must not stay disabled.
        if (reconnect.Reopens()) {
            SetState(LinkState::Reconnecting);
        } else {
            // The reason is set after the move, since Caption shows "connecting..." for as long as
            // the state is Connecting. ShowCannotConnect emits ViewChanged again to bring it up.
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
    // A connected event can still arrive after the user has ended the attempt; it must not pull
    // the state out of Closing.
    if (State() != LinkState::Connecting)
        return;
    if (error != 0) {
        // The closed event that follows finds the state already left.
        if (reconnect.Reopens()) {
            SetState(LinkState::Reconnecting);
        } else {
            SetState(LinkState::Disconnected);
            ShowCannotConnect(session.ErrorText());
        }
        return;
    }
    // Should it end, it is opened again; the waits start anew only once it has worked.
    reconnect.Wait().Opened();
    SetState(LinkState::Connected);
}

void VfdConnection::OnSessionClosed()
{
    // This is the Closed that follows a failed attempt. Going on to Disconnected would cancel the
    // wait that has just been started.
    if (State() == LinkState::Reconnecting)
        return;
    // Not after "Disconnect" (Closing); a failed connect has left Connecting already.
    if (reconnect.Reopens() && State() == LinkState::Connected) {
        SetState(LinkState::Reconnecting);
        return;
    }
    // Reached after the user's own close, or when a link ends that is not to be reopened. If a
    // failed attempt has already led to Disconnected, this is no move.
    SetState(LinkState::Disconnected);
}

void VfdConnection::OnFrameReceived()
{
    // A whole display frame is what only a working display server sends.
    if (State() == LinkState::Connected)
        reconnect.Wait().Worked();
}

void VfdConnection::SetAutoReconnect(bool on)
{
    // With a link open, switching the option off cancels the wait but leaves the link connected.
    reconnect.SetOn(on);
    if (!on)
        StopReconnecting();
}

void VfdConnection::StopReconnecting()
{
    reconnect.Wait().Cancel();
    if (State() != LinkState::Reconnecting)
        return;
    // Cleared before the move, because OnStateChanged leaves the name alone for Disconnected and
    // the move itself emits ViewChanged.
    caption.profile.clear();
    SetState(LinkState::Disconnected);
}

void VfdConnection::Tick()
{
    // The option needs both states: an open link may by now have lasted long enough to count as
    // working, and a waiting one counts down. Due moves from Reconnecting to Connecting through
    // StartConnect; Countdown changes just the seconds in the caption.
    switch (reconnect.Tick(State() == LinkState::Connected, State() == LinkState::Reconnecting)) {
    case ReconnectOption::Step::Due:
        StartConnect();
        break;
    case ReconnectOption::Step::Countdown:
        emit ViewChanged();
        break;
    case ReconnectOption::Step::None:
        break;
    }
}
