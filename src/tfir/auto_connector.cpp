/*
 * Works through a connection attempt: ask the TFIR for the power state, send a power-on code if
 * needed, then probe the server until it accepts. Each Tick does the work of the current state
 * once, while replies and socket errors come in through HandleTFIRData and NetworkError and move
 * the state directly. The flag timerOn gates a run: once it is false, Tick and NetworkError return
 * at once and a reply no longer moves the state. OpenTfir and SendTfir may report an error before
 * they return, so order around those calls matters. Deadlines are absolute milliseconds of the
 * clock; the profile's times are seconds.
 */
#include "tfir/auto_connector.h"

#include "platform/state_table.h"
#include "platform/tick_clock.h"
#include "protocol/tfir_protocol.h"

#include <utility>

Q_LOGGING_CATEGORY(lcAutoConnector, "kavelo.autoconnector", QtWarningMsg)

namespace {

const QString kCaption = QStringLiteral("Kavelo");
const QString kWaitingForTfir = QStringLiteral("  Waiting for TFIR");
const QString kWaitingForToppy = QStringLiteral("  Waiting for Toppy");
const QString kWaitingForKavelo = QStringLiteral("  Waiting for Kavelo");

using State = AutoConnector::ConnectState;

// WaitKavelo to Exit stands here once but serves two cases, the accepted probe and a network
// error. SendStatusRequest to StatusResponseReceived covers a late reply: after a time-out the old
// number is still awaited until the next Tick sends a new request.
constexpr StateTransition<State> kTransitions[] = {
    {State::Init, State::SendStatusRequest},
    {State::Init, State::TryConnectKavelo},
    {State::SendStatusRequest, State::WaitForStatusResponse},
    {State::SendStatusRequest, State::StatusResponseReceived},
    {State::WaitForStatusResponse, State::SendStatusRequest},
    {State::WaitForStatusResponse, State::StatusResponseReceived},
    {State::StatusResponseReceived, State::TryConnectKavelo},
    {State::StatusResponseReceived, State::SendStatusRequest},
    {State::TryConnectKavelo, State::WaitKavelo},
    {State::WaitKavelo, State::TryConnectKavelo},
    {State::WaitKavelo, State::Exit},
    // Start begins a new run from wherever the last one stopped.
    {State::SendStatusRequest, State::Init},
    {State::WaitForStatusResponse, State::Init},
    {State::StatusResponseReceived, State::Init},
    {State::TryConnectKavelo, State::Init},
    {State::WaitKavelo, State::Init},
    {State::Exit, State::Init},
    // A network error ends a run in any step.
    {State::Init, State::Exit},
    {State::SendStatusRequest, State::Exit},
    {State::WaitForStatusResponse, State::Exit},
    {State::StatusResponseReceived, State::Exit},
    {State::TryConnectKavelo, State::Exit},
};

} // namespace

QString AutoConnector::StateName(ConnectState state)
{
    // The leading :: picks the free function; without it the name would find this member and call
    // itself without end.
    return ::StateName(state);
}

bool AutoConnector::IsTransition(ConnectState from, ConnectState to)
{
    return InStateTable<ConnectState>(kTransitions, from, to);
}

bool AutoConnector::SetState(ConnectState next)
{
    return machine.MoveTo(next);
}

AutoConnector::AutoConnector(const TickClock& clock_, AutoConnectorNet& net_)
    : clock(clock_), net(net_), machine(lcAutoConnector, kTransitions, State::Init)
{
    // stateChanged is looked up at each move, not copied here, so it can be set or replaced after
    // construction.
    machine.changed = [this](ConnectState from, ConnectState to) {
        if (stateChanged)
            stateChanged(from, to);
    };
    InitListView();
}

void AutoConnector::InitListView()
{
    lines = {Line{kWaitingForTfir}, Line{kWaitingForToppy}, Line{kWaitingForKavelo}};
    if (linesChanged)
        linesChanged();
}

void AutoConnector::SetIcon(int line, Icon icon)
{
    lines[line].icon = icon;
    if (linesChanged)
        linesChanged();
}

// Shows the whole seconds left, cut down rather than rounded: a deadline of 30000 at time 25100
// leaves 4900 ms and shows 4, and a deadline that has passed shows 0. Tick calls this far more
// often than the number changes, so an unchanged number returns before the redraw.
void AutoConnector::Countdown(int line, const QString& caption, qint64 deadline)
{
    const qint64 left = deadline - clock.NowMs();
    const qint32 seconds = left > 0 ? qint32(left / 1000) : 0;
    if (seconds == lastTimeoutSeconds)
        return;
    lastTimeoutSeconds = seconds;
    lines[line].caption = QStringLiteral("%1 (%2\")").arg(caption).arg(seconds);
    if (linesChanged)
        linesChanged();
}

void AutoConnector::Start(const ConnectionProfile* profile)
{
    InitListView();
    result = Result::None;
    closedByUser = false;
    // A value that differs from Init makes the first Tick log the state even though the run has
    // not moved yet. The probe name below does the same for the first probe state.
    lastLoggedState = State::Invalid;
    lastProbeState = QStringLiteral("wsInvalidState");
    lastPowerOffTimeout = 0;
    macComplained = false;
    SetState(State::Init);
    if (!profile) {
        // The current profile index lies outside the list: there is nothing to connect to.
        Fail(2, QStringLiteral("No connection profile is selected."),
             QStringLiteral("No current connection profile"));
        return;
    }
    // The run works on its own copy, so the caller's profile may change or go away while the run
    // goes on.
    cp = *profile;
    timerOn = true;
}

void AutoConnector::CloseSockets()
{
    net.CloseTfir();
    net.CloseProbe();
}

// Ends a run without moving the state. timerOn drops before the message is shown, so a Tick that
// comes in while the message handler runs does nothing. The result is set last, so ModalResult
// stays None until that handler has returned.
void AutoConnector::Fail(int line, const QString& message, const QString& diagnostic)
{
    qCDebug(lcAutoConnector).noquote() << diagnostic;
    timerOn = false;
    CloseSockets();
    SetIcon(line, Icon::Cross);
    if (showMessage)
        showMessage(kCaption, message);
    result = Result::Abort;
}

// The number is kept in 8 bits, so 255 is followed by 0.
void AutoConnector::SendStatusRequest()
{
    // The number is used up only by a request that is built.
    const quint8 seq = quint8(sequence + 1);
    QByteArray message;
    QString error;
    if (!tfir::StatusRequest(seq, cp.tfirPingIp, cp.tfirPingMac, &message, &error)) {
        // Not sent: the run goes on into the status time-out, as if the TFIR had not answered.
        // The user hears of the MAC once per run, not once per request.
        qCDebug(lcAutoConnector).noquote() << error;
        if (showMessage && !macComplained)
            showMessage(kCaption, error);
        macComplained = true;
        return;
    }
    sequence = seq;
    // Only the newest request counts: after requests 7 and 8, a reply to 7 is dropped.
    awaitedStatusSequence = sequence;
    net.SendTfir(message);
}

void AutoConnector::SendIRCode(quint16 code, bool usePowerOnMode)
{
    // Codes and status requests draw on one counter: after status request 7 a power-on code takes
    // 8 and the next status request 9. The awaited number is left alone, because only status
    // replies are matched.
    ++sequence;
    int mode = usePowerOnMode ? cp.tfirPowerOnMode : cp.tfirRemoteMode;
    // A power-on mode of 0 in the profile means that the remote mode is used for this code too.
    if (mode == 0)
        mode = cp.tfirRemoteMode;
    QByteArray message;
    if (!tfir::IRCodeMessage(sequence, mode, code, &message)) {
        qCDebug(lcAutoConnector) << "Remote mode" << mode << "has no code pair; nothing sent";
        return;
    }
    net.SendTfir(message);
}

// Runs when a datagram arrives, between two ticks. It only records the answer and moves the state;
// the next Tick acts on it in StatusResponseReceived.
void AutoConnector::HandleTFIRData(const QByteArray& datagram)
{
    qCDebug(lcAutoConnector) << "WSocket_XMTDataAvailable: ErrCode=0";
    bool on = false;
    if (!tfir::MatchStatusReply(datagram, awaitedStatusSequence, &on))
        return;
    powerStatus = on;
    awaitedStatusSequence = -1; // a second copy of the same reply is ignored
    if (timerOn)
        SetState(State::StatusResponseReceived);
}

void AutoConnector::NetworkError(int code, const QString& text)
{
    if (!timerOn)
        return;
    qCDebug(lcAutoConnector).noquote()
        << QStringLiteral("WSocket_XMTError: %1 = %2").arg(code).arg(text);
    // Must come before the move to Exit. Tick turns the Exit state into OK, so with the timer flag
    // still set a failed run could end as a success. It also makes any further error during the
    // clean-up return at the top.
    timerOn = false;
    SetState(State::Exit);
    if (showMessage)
        showMessage(QStringLiteral("AutoConnector"), QStringLiteral("Network error"));
    net.CloseTfir();
    net.CloseProbe();
    result = Result::Cancel;
}

void AutoConnector::Close()
{
    if (machine.Current() == State::Exit && result != Result::None)
        return;
    // A run that already failed keeps closedByUser false, so its end still counts as a failure. A
    // run whose probe was accepted but whose Exit step has not run yet has no result, and closing
    // it then counts as the user's choice.
    if (result == Result::None)
        closedByUser = true;
    timerOn = false;
    CloseSockets();
    result = Result::Abort;
}

// With the PVR off, this alternates between sending a power-on code and asking for the state until
// the boot time is over. With bootRetries 2 and bootTimeout 30, an "off" at 10000 sends the first
// code and sets the limit to 40000; the first "off" after that sends the second code, and the
// first "off" after the second limit fails the run.
void AutoConnector::StatusResponseReceived()
{
    SetIcon(0, Icon::Tick);
    const qint64 now = clock.NowMs();
    if (powerStatus) {
        qCDebug(lcAutoConnector) << "Toppy is ON";
        SetIcon(1, Icon::Tick);
        // Set once, when the PVR is known to be on. All probes share this limit; a new attempt
        // does not extend it.
        connectionDeadline = now + qint64(cp.kaveloTimeout) * 1000;
        SetState(State::TryConnectKavelo);
        return;
    }
    qCDebug(lcAutoConnector) << "Toppy is OFF";
    if (lastPowerOffTimeout != 0)
        Countdown(1, kWaitingForToppy, lastPowerOffTimeout);
    // 0 means no power-on code has gone out yet, whatever the clock says.
    if (lastPowerOffTimeout != 0 && now <= lastPowerOffTimeout) {
        // The TFIR has just answered, so the count of unanswered requests starts afresh. Without
        // this, a long boot would use up tfirRetries although each request got its reply.
        retryCount = 0;
        SetState(State::SendStatusRequest);
        return;
    }
    ++powerRetryCount;
    if (powerRetryCount <= qint64(cp.bootRetries)) {
        qCDebug(lcAutoConnector) << "Sending power on command";
        SendIRCode(tfir::kPowerOnCode, true);
        if (!timerOn)
            return; // the send failed and ended the run
        lastPowerOffTimeout = now + qint64(cp.bootTimeout) * 1000;
        retryCount = 0;
        SetState(State::SendStatusRequest);
        return;
    }
    Fail(1, QStringLiteral("Failed to start Toppy"), QStringLiteral("Failed to start Toppy"));
}

void AutoConnector::Tick()
{
    if (!timerOn)
        return;
    if (machine.Current() != lastLoggedState) {
        // The name as the diagnostic output has always shown it, "Init" etc.
        qCDebug(lcAutoConnector).noquote()
            << QStringLiteral("CONNECTSTATE_") + StateName(machine.Current());
        lastLoggedState = machine.Current();
    }
    const qint64 now = clock.NowMs();
    switch (machine.Current()) {
    case State::Init:
        // Without a TFIR to ask, the first two lines get a cross, but the run goes on straight to
        // the server probe.
        if (!cp.tfirInUse || multiInstance) {
            SetIcon(0, Icon::Cross);
            SetIcon(1, Icon::Cross);
            connectionDeadline = now + qint64(cp.kaveloTimeout) * 1000;
            SetState(State::TryConnectKavelo);
        } else {
            net.OpenTfir(cp.tfirIp, cp.tfirPort);
            if (!timerOn)
                break; // the bind failed: the run has ended with a network error
            retryCount = 0;
            powerRetryCount = 0;
            SetState(State::SendStatusRequest);
        }
        break;
    case State::SendStatusRequest:
        ++retryCount;
        // With tfirRetries 3, three requests go out in a row without an answer and the fourth pass
        // fails the run.
        if (retryCount <= qint64(cp.tfirRetries)) {
            // The move comes before the send, because a failing send can call NetworkError at once
            // and put the state at Exit. Moving afterwards would try to go from Exit to
            // WaitForStatusResponse, which the table does not list.
            SetState(State::WaitForStatusResponse);
            statusDeadline = now + qint64(cp.tfirTimeout) * 1000;
            SendStatusRequest();
        } else {
            Fail(0, QStringLiteral("No response from TFIR"),
                 QStringLiteral("No response from TFIR"));
        }
        break;
    case State::WaitForStatusResponse:
        if (now > statusDeadline) {
            qCDebug(lcAutoConnector) << "Timeout waiting for TFIR response";
            SetState(State::SendStatusRequest);
        }
        break;
    case State::StatusResponseReceived:
        StatusResponseReceived();
        break;
    case State::TryConnectKavelo:
        // The TFIR is no longer needed from here on, and a probe left from the last attempt is
        // dropped before a new one starts.
        net.CloseTfir();
        net.CloseProbe();
        Countdown(2, kWaitingForKavelo, connectionDeadline);
        if (now > connectionDeadline) {
            if (cp.tfirInUse)
                Fail(2, QStringLiteral("Toppy is on but Kavelo does not respond"),
                     QStringLiteral("Toppy is on but Kavelo did not respond"));
            else
                Fail(2,
                     QStringLiteral(
                         "Toppy is not reachable (powered off or Kavelo is not responding)"),
                     QStringLiteral("Kavelo did not respond"));
        } else {
            SetState(State::WaitKavelo);
            net.StartProbe(cp.toppyIp, cp.toppyPort);
        }
        break;
    case State::WaitKavelo: {
        const QString probeState = net.ProbeStateName();
        if (probeState != lastProbeState) {
            qCDebug(lcAutoConnector).noquote() << probeState;
            lastProbeState = probeState;
        }
        // Tested before the deadline, so a connection that is up when the time runs out still
        // counts as success.
        if (net.Probe() == AutoConnectorNet::ProbeState::Connected) {
            qCDebug(lcAutoConnector) << "Sucessfully connected, returning to Kavelo";
            SetIcon(2, Icon::Tick);
            // The probe only shows that the server accepts connections; it is not handed on.
            CloseSockets();
            SetState(State::Exit);
        } else if (net.Probe() == AutoConnectorNet::ProbeState::Closed ||
                   now > connectionDeadline) {
            // A connect that hangs (no answer at all) must not outlast the time-out either.
            SetState(State::TryConnectKavelo);
        } else {
            Countdown(2, kWaitingForKavelo, connectionDeadline);
        }
        break;
    }
    case State::Exit:
        // Reached with the timer flag set only after an accepted probe, one tick later, which is
        // why OK needs no further test.
        timerOn = false;
        result = Result::OK;
        break;
    case State::Invalid:
        break;
    }
}
