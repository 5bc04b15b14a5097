#pragma once

#include "platform/state_machine.h"

#include "profiles/connection_profile.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <array>
#include <functional>

class TickClock;

Q_DECLARE_LOGGING_CATEGORY(lcAutoConnector)

// The sockets of one run: UDP to the TFIR and the TCP probe of the Kavelo server. The real ones
// live in AutoConnectorSockets; tests play the TFIR and the server with a fake.
class AutoConnectorNet {
public:
    enum class ProbeState { Closed, Connecting, Connected };
    virtual ~AutoConnectorNet() = default;
    // Binds the local port `port` and aims at ip:port. A failure arrives as NetworkError().
    virtual void OpenTfir(const QString& ip, quint16 port) = 0;
    virtual void SendTfir(const QByteArray& datagram) = 0;
    virtual void CloseTfir() = 0;
    virtual void StartProbe(const QString& host, quint16 port) = 0;
    virtual ProbeState Probe() const = 0;
    virtual QString ProbeStateName() const = 0;
    virtual void CloseProbe() = 0;
};

// Makes sure the PVR is on (through the TFIR, when the profile uses one) and that its Kavelo
// server accepts connections, before the main window opens its session. A model stepped by the
// window's 200 ms timer; its lines, messages and result are what the window shows.
// The state changes in SetState alone, and only along the edges of its table:
//   Init -> SendStatusRequest                   the TFIR socket is open
//   Init -> TryConnectKavelo                    no TFIR in use (or a second instance)
//   SendStatusRequest -> WaitForStatusResponse  a status request went out
//   SendStatusRequest, WaitForStatusResponse -> StatusResponseReceived  the TFIR answered
//   WaitForStatusResponse -> SendStatusRequest  no answer in time: ask again
//   StatusResponseReceived -> TryConnectKavelo  the PVR is on
//   StatusResponseReceived -> SendStatusRequest the PVR is off: power on, ask again
//   TryConnectKavelo -> WaitKavelo              the probe of the Kavelo server started
//   WaitKavelo -> TryConnectKavelo              the probe failed: try again until the time-out
//   WaitKavelo -> Exit                          the server accepted the probe
//   any -> Exit                                 a network error ends the run
//   any -> Init                                 Start begins a new run
// Failures and the close box end the run by stopping the timer; the state stays where it was.
class AutoConnector {
    Q_GADGET
public:
    enum class ConnectState {
        Init,
        SendStatusRequest,
        WaitForStatusResponse,
        StatusResponseReceived,
        TryConnectKavelo,
        WaitKavelo,
        Exit,
        Invalid, // no state: what the log saw before a run
    };
    Q_ENUM(ConnectState)
    enum class Result { None, OK, Abort, Cancel };
    enum class Icon { None = -1, Tick = 0, Cross = 1 };
    struct Line {
        QString caption;
        Icon icon = Icon::None;
    };

    AutoConnector(const TickClock& clock, AutoConnectorNet& net);

    void SetMultiInstance(bool on) { multiInstance = on; }
    // Starts one run for the profile; a null profile (no valid current profile) ends it at once
    // with Abort and a message.
    void Start(const ConnectionProfile* profile);
    // One state step; the window calls it every 200 ms while TimerOn.
    void Tick();
    // A datagram that arrived from the TFIR's address and port.
    void HandleTFIRData(const QByteArray& datagram);
    void NetworkError(int code, const QString& text);
    // The window's close box: anything but a finished run ends as Abort.
    void Close();
    // The run was under way when Close ended it: the user gave it up, not the AutoConnector.
    bool ClosedByUser() const { return closedByUser; }

    // Shows a message box (caption, text); the window fills it in, tests record.
    std::function<void(const QString&, const QString&)> showMessage;
    // The lines changed and the list should be redrawn.
    std::function<void()> linesChanged;
    // The state moved (from, to); for the diagnostics and the tests.
    std::function<void(ConnectState, ConnectState)> stateChanged;

    const std::array<Line, 3>& Lines() const { return lines; }
    Result ModalResult() const { return result; }
    bool TimerOn() const { return timerOn; }
    ConnectState State() const { return machine.Current(); }
    static QString StateName(ConnectState state);
    static bool IsTransition(ConnectState from, ConnectState to);
    // The one way the state changes. A move the table does not list is refused and logged;
    // staying in the same state is no move at all. True when the state is now `next`.
    bool SetState(ConnectState next);

    static constexpr int kTickMs = 200;

    // The number of the last request that went out; the next one carries it plus one. Tests
    // set it to start a run elsewhere in the 8-bit range.
    quint8 Sequence() const { return sequence; }
    void SetSequence(quint8 number) { sequence = number; }
    // The number a status reply must carry to count; -1 once the reply has come.
    qint32 AwaitedStatusSequence() const { return awaitedStatusSequence; }
    // What the last status reply said about the PVR.
    bool PvrOn() const { return powerStatus; }

private:
    void InitListView();
    void SetIcon(int line, Icon icon);
    void Countdown(int line, const QString& caption, qint64 deadline);
    void Fail(int line, const QString& message, const QString& diagnostic);
    void CloseSockets();
    void StatusResponseReceived();
    void SendStatusRequest();
    void SendIRCode(quint16 code, bool usePowerOnMode);

    const TickClock& clock;
    AutoConnectorNet& net;
    StateMachine<ConnectState> machine;
    ConnectState lastLoggedState = ConnectState::Invalid;
    ConnectionProfile cp;
    std::array<Line, 3> lines;
    Result result = Result::None;
    bool timerOn = false;
    QString lastProbeState;
    bool macComplained = false;
    bool closedByUser = false;
    qint32 retryCount = 0;
    qint32 powerRetryCount = 0;
    qint64 statusDeadline = 0;
    qint64 lastPowerOffTimeout = 0;
    qint64 connectionDeadline = 0;
    quint8 sequence = 0;
    qint32 awaitedStatusSequence = 0;
    bool powerStatus = false;
    qint32 lastTimeoutSeconds = 0;
    bool multiInstance = false;
};
