#include "auto_connector.h"

#include "state_table.h"
#include "tfir_protocol.h"
#include "tick_clock.h"

#include <utility>

Q_LOGGING_CATEGORY(lcAutoConnector, "kavelo.autoconnector", QtWarningMsg)

namespace {

const QString kCaption = QStringLiteral("Kavelo");
const QString kWaitingForTfir = QStringLiteral("  Waiting for TFIR");
const QString kWaitingForToppy = QStringLiteral("  Waiting for Toppy");
const QString kWaitingForKavelo = QStringLiteral("  Waiting for Kavelo");

using State = AutoConnector::ConnectState;

constexpr StateTransition<State> kTransitions[] = {
    {State::CONNECTSTATE_Init, State::CONNECTSTATE_SendStatusRequest},
    {State::CONNECTSTATE_Init, State::CONNECTSTATE_TryConnectKavelo},
    {State::CONNECTSTATE_SendStatusRequest, State::CONNECTSTATE_WaitForStatusResponse},
    {State::CONNECTSTATE_SendStatusRequest, State::CONNECTSTATE_StatusResponseReceived},
    {State::CONNECTSTATE_WaitForStatusResponse, State::CONNECTSTATE_SendStatusRequest},
    {State::CONNECTSTATE_WaitForStatusResponse, State::CONNECTSTATE_StatusResponseReceived},
    {State::CONNECTSTATE_StatusResponseReceived, State::CONNECTSTATE_TryConnectKavelo},
    {State::CONNECTSTATE_StatusResponseReceived, State::CONNECTSTATE_SendStatusRequest},
    {State::CONNECTSTATE_TryConnectKavelo, State::CONNECTSTATE_WaitKavelo},
    {State::CONNECTSTATE_WaitKavelo, State::CONNECTSTATE_TryConnectKavelo},
    {State::CONNECTSTATE_WaitKavelo, State::CONNECTSTATE_Exit},
};

} // namespace

QString AutoConnector::StateName(ConnectState state)
{
    return ::StateName(state);
}

bool AutoConnector::IsTransition(ConnectState from, ConnectState to)
{
    if (from == State::CONNECTSTATE_Invalid || to == State::CONNECTSTATE_Invalid)
        return false;
    if (to == State::CONNECTSTATE_Init || to == State::CONNECTSTATE_Exit)
        return true;
    return InStateTable<ConnectState>(kTransitions, from, to);
}

bool AutoConnector::SetState(ConnectState next)
{
    if (connectState == next)
        return true;
    if (!CheckStateChange(lcAutoConnector(), IsTransition(connectState, next), connectState, next))
        return false;
    const ConnectState previous = std::exchange(connectState, next);
    if (StateChanged)
        StateChanged(previous, next);
    return true;
}

AutoConnector::AutoConnector(const TickClock& clock_, AutoConnectorNet& net_)
    : clock(clock_), net(net_)
{
    InitListView();
}

void AutoConnector::InitListView()
{
    lines = {Line{kWaitingForTfir}, Line{kWaitingForToppy}, Line{kWaitingForKavelo}};
    if (LinesChanged)
        LinesChanged();
}

void AutoConnector::SetIcon(int line, Icon icon)
{
    lines[line].icon = icon;
    if (LinesChanged)
        LinesChanged();
}

void AutoConnector::Countdown(int line, const QString& caption, qint64 deadline)
{
    const qint64 left = deadline - clock.NowMs();
    const qint32 seconds = left > 0 ? qint32(left / 1000) : 0;
    if (seconds == LastTimeoutSeconds)
        return;
    LastTimeoutSeconds = seconds;
    lines[line].caption = QStringLiteral("%1 (%2\")").arg(caption).arg(seconds);
    if (LinesChanged)
        LinesChanged();
}

void AutoConnector::Start(const tConnectionProfile* profile)
{
    InitListView();
    result = Result::None;
    lastLoggedState = State::CONNECTSTATE_Invalid;
    lastProbeState = QStringLiteral("wsInvalidState");
    LastPowerOffTimeout = 0;
    macComplained = false;
    SetState(State::CONNECTSTATE_Init);
    if (!profile) {
        // The current profile index lies outside the list: there is nothing to connect to.
        Fail(2, QStringLiteral("No connection profile is selected."),
             QStringLiteral("No current connection profile"));
        return;
    }
    CP = *profile;
    timerOn = true;
}

void AutoConnector::CloseSockets()
{
    net.CloseTfir();
    net.CloseProbe();
}

void AutoConnector::Fail(int line, const QString& message, const QString& diagnostic)
{
    qCDebug(lcAutoConnector).noquote() << diagnostic;
    timerOn = false;
    CloseSockets();
    SetIcon(line, Icon::Cross);
    if (ShowMessage)
        ShowMessage(kCaption, message);
    result = Result::Abort;
}

void AutoConnector::SendStatusRequest()
{
    // The number is used up only by a request that is built.
    const quint8 seq = quint8(SEQ + 1);
    QByteArray message;
    QString error;
    if (!tfir::StatusRequest(seq, CP.TFIRPingIP, CP.TFIRPingMAC, &message, &error)) {
        // Not sent: the run goes on into the status time-out, as if the TFIR had not answered.
        // The user hears of the MAC once per run, not once per request.
        qCDebug(lcAutoConnector).noquote() << error;
        if (ShowMessage && !macComplained)
            ShowMessage(kCaption, error);
        macComplained = true;
        return;
    }
    SEQ = seq;
    ToppyStatusSEQ = SEQ;
    net.SendTfir(message);
}

void AutoConnector::SendIRCode(quint16 code, bool usePowerOnMode)
{
    ++SEQ;
    int mode = usePowerOnMode ? CP.TFIRPowerOnMode : CP.TFIRRemoteMode;
    if (mode == 0)
        mode = CP.TFIRRemoteMode;
    QByteArray message;
    if (!tfir::IRCodeMessage(SEQ, mode, code, &message)) {
        qCDebug(lcAutoConnector) << "Remote mode" << mode << "has no code pair; nothing sent";
        return;
    }
    net.SendTfir(message);
}

void AutoConnector::HandleTFIRData(const QByteArray& datagram)
{
    qCDebug(lcAutoConnector) << "WSocket_XMTDataAvailable: ErrCode=0";
    bool on = false;
    if (!tfir::MatchStatusReply(datagram, ToppyStatusSEQ, &on))
        return;
    PowerStatus = on;
    ToppyStatusSEQ = -1; // a second copy of the same reply is ignored
    if (timerOn)
        SetState(State::CONNECTSTATE_StatusResponseReceived);
}

void AutoConnector::NetworkError(int code, const QString& text)
{
    if (!timerOn)
        return;
    qCDebug(lcAutoConnector).noquote()
        << QStringLiteral("WSocket_XMTError: %1 = %2").arg(code).arg(text);
    timerOn = false;
    SetState(State::CONNECTSTATE_Exit);
    if (ShowMessage)
        ShowMessage(QStringLiteral("AutoConnector"), QStringLiteral("Network error"));
    net.CloseTfir();
    net.CloseProbe();
    result = Result::Cancel;
}

void AutoConnector::Close()
{
    if (connectState == State::CONNECTSTATE_Exit && result != Result::None)
        return;
    timerOn = false;
    CloseSockets();
    result = Result::Abort;
}

void AutoConnector::StatusResponseReceived()
{
    SetIcon(0, Icon::Tick);
    const qint64 now = clock.NowMs();
    if (PowerStatus) {
        qCDebug(lcAutoConnector) << "Toppy is ON";
        SetIcon(1, Icon::Tick);
        ConnectionTimeout = now + qint64(CP.KaveloTimeout) * 1000;
        SetState(State::CONNECTSTATE_TryConnectKavelo);
        return;
    }
    qCDebug(lcAutoConnector) << "Toppy is OFF";
    if (LastPowerOffTimeout != 0)
        Countdown(1, kWaitingForToppy, LastPowerOffTimeout);
    // 0 means no power-on code has gone out yet, whatever the clock says.
    if (LastPowerOffTimeout != 0 && now <= LastPowerOffTimeout) {
        RetryCount = 0;
        SetState(State::CONNECTSTATE_SendStatusRequest);
        return;
    }
    ++PowerRetryCount;
    if (PowerRetryCount <= qint64(CP.BootRetries)) {
        qCDebug(lcAutoConnector) << "Sending power on command";
        SendIRCode(tfir::kPowerOnCode, true);
        if (!timerOn)
            return; // the send failed and ended the run
        LastPowerOffTimeout = now + qint64(CP.BootTimeout) * 1000;
        RetryCount = 0;
        SetState(State::CONNECTSTATE_SendStatusRequest);
        return;
    }
    Fail(1, QStringLiteral("Failed to start Toppy"), QStringLiteral("Failed to start Toppy"));
}

void AutoConnector::Tick()
{
    if (!timerOn)
        return;
    if (connectState != lastLoggedState) {
        qCDebug(lcAutoConnector).noquote() << StateName(connectState);
        lastLoggedState = connectState;
    }
    const qint64 now = clock.NowMs();
    switch (connectState) {
    case State::CONNECTSTATE_Init:
        if (!CP.TFIRInUse || KaveloMultiInstance) {
            SetIcon(0, Icon::Cross);
            SetIcon(1, Icon::Cross);
            ConnectionTimeout = now + qint64(CP.KaveloTimeout) * 1000;
            SetState(State::CONNECTSTATE_TryConnectKavelo);
        } else {
            net.OpenTfir(CP.TFIRIP, CP.TFIRPort);
            if (!timerOn)
                break; // the bind failed: the run has ended with a network error
            RetryCount = 0;
            PowerRetryCount = 0;
            SetState(State::CONNECTSTATE_SendStatusRequest);
        }
        break;
    case State::CONNECTSTATE_SendStatusRequest:
        ++RetryCount;
        if (RetryCount <= qint64(CP.TFIRRetries)) {
            SetState(State::CONNECTSTATE_WaitForStatusResponse);
            Timeout = now + qint64(CP.TFIRTimeout) * 1000;
            SendStatusRequest();
        } else {
            Fail(0, QStringLiteral("No response from TFIR"),
                 QStringLiteral("No response from TFIR"));
        }
        break;
    case State::CONNECTSTATE_WaitForStatusResponse:
        if (now > Timeout) {
            qCDebug(lcAutoConnector) << "Timeout waiting for TFIR response";
            SetState(State::CONNECTSTATE_SendStatusRequest);
        }
        break;
    case State::CONNECTSTATE_StatusResponseReceived:
        StatusResponseReceived();
        break;
    case State::CONNECTSTATE_TryConnectKavelo:
        net.CloseTfir();
        net.CloseProbe();
        Countdown(2, kWaitingForKavelo, ConnectionTimeout);
        if (now > ConnectionTimeout) {
            if (CP.TFIRInUse)
                Fail(2, QStringLiteral("Toppy is on but Kavelo does not respond"),
                     QStringLiteral("Toppy is on but Kavelo did not respond"));
            else
                Fail(2,
                     QStringLiteral(
                         "Toppy is not reachable (powered off or Kavelo is not responding)"),
                     QStringLiteral("Kavelo did not respond"));
        } else {
            SetState(State::CONNECTSTATE_WaitKavelo);
            net.StartProbe(CP.ToppyIP, CP.ToppyPort);
        }
        break;
    case State::CONNECTSTATE_WaitKavelo: {
        const QString probeState = net.ProbeStateName();
        if (probeState != lastProbeState) {
            qCDebug(lcAutoConnector).noquote() << probeState;
            lastProbeState = probeState;
        }
        if (net.Probe() == AutoConnectorNet::ProbeState::Connected) {
            qCDebug(lcAutoConnector) << "Sucessfully connected, returning to Kavelo";
            SetIcon(2, Icon::Tick);
            CloseSockets();
            SetState(State::CONNECTSTATE_Exit);
        } else if (net.Probe() == AutoConnectorNet::ProbeState::Closed || now > ConnectionTimeout) {
            // A connect that hangs (no answer at all) must not outlast the time-out either.
            SetState(State::CONNECTSTATE_TryConnectKavelo);
        } else {
            Countdown(2, kWaitingForKavelo, ConnectionTimeout);
        }
        break;
    }
    case State::CONNECTSTATE_Exit:
        timerOn = false;
        result = Result::OK;
        break;
    case State::CONNECTSTATE_Invalid:
        break;
    }
}
