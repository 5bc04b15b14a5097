#pragma once

#include "platform/reconnect_option.h"
#include "platform/state_machine.h"
#include "profiles/connection_profile.h"
#include "tfir/auto_connector_run.h"

#include <QColor>
#include <QObject>
#include <QRect>
#include <QString>

class KaveloSession;
class TickClock;

// What a connection needs from the window around it.
class ConnectionHost {
public:
    virtual ~ConnectionHost() = default;
    virtual const ConnectionProfile& CurrentProfile() const = 0;
    // False while the selection names no profile: the AutoConnector then says so.
    virtual bool ProfileSelected() const { return true; }
    virtual bool HideOsd() const = 0;
    virtual void SaveSettings() = 0;
    virtual void OpenTfirSocket() = 0;
    virtual void CloseTfirSocket() = 0;
    virtual void FocusPicture() = 0;
    // A run of the AutoConnector is about to start, and it has ended: a window that shows it
    // opens and closes its view.
    virtual void AutoConnectorStarting(bool /*unattended*/) {}
    virtual void AutoConnectorEnded() {}
};

// The life of one session from the click on "Connect" to its end: the state of the button,
// the caption and tray hint, the status line, the login, and the close before a suspend.
// The state changes in SetState alone, and only along the edges of its table:
//   Idle -> Trying              the click on "Connect"
//   Trying -> Connecting        the AutoConnector's run ended ready; the socket opens
//   Trying -> Idle              the AutoConnector was aborted or cancelled
//   Connecting -> Connected     the server accepted the connection
//   Connecting -> Idle          the connect failed
//   Connected -> Disconnecting  the click on "Disconnect"
//   Connected -> Idle           the server or a suspend closed the session
//   Disconnecting -> Idle       the close was reported
// With "Reconnect automatically" ticked, a session that ends without the user, a refused login or
// a suspend is opened again after a wait that doubles from 2 s up to 60 s; it starts at 2 s again
// only after a session that worked (it drew the server's picture, or lasted half a minute):
//   Connected -> Reconnecting   the server or the network closed the session
//   Trying -> Reconnecting      a reconnect's AutoConnector gave up; wait longer, saying why
//   Connecting -> Reconnecting  a reconnect's connect failed; wait longer
//   Trying -> Idle              the user closed a reconnect's AutoConnector: reconnecting stops
//   Reconnecting -> Trying      the wait is over; the AutoConnector runs as for "Connect"
//   Reconnecting -> Idle        "Disconnect", another profile, or the option unticked
//   Connected -> Sleeping       a suspend closed the session
//   Reconnecting -> Sleeping    a suspend came during the wait
//   Sleeping -> Reconnecting    the system woke up
//   Sleeping -> Idle            "Disconnect", another profile, or the option unticked
class ConnectionLifecycle : public QObject {
    Q_OBJECT
public:
    enum class SessionState {
        Idle,
        Trying,
        Connecting,
        Connected,
        Disconnecting,
        Reconnecting,
        Sleeping
    };
    Q_ENUM(SessionState)

    // `run` switches the PVR on before each attempt; the lifecycle goes on when it has finished.
    ConnectionLifecycle(KaveloSession& session, ConnectionHost& host, PowerOnRun& run,
                        const TickClock& clock, QObject* parent = nullptr);

    // Another run in its place (tests); not while one is under way.
    void SetPowerOnRun(PowerOnRun& run);
    // From the start of an attempt until its AutoConnector's run has finished: only Trying
    // waits for the run.
    bool PowerOnRunning() const { return State() == SessionState::Trying; }

    // The caption while no session is open.
    void SetOfflineCaption(const QString& text);

    void ConnectOrDisconnect();
    // A connect that no user asked for (a program with no window, at its start): with
    // "Reconnect automatically" ticked, it is retried after the waits should it fail, and its
    // AutoConnector runs unattended. Only from Idle.
    void ConnectUnattended();
    void OpenSessionSockets();
    void CloseSessionSockets();
    // The system is about to suspend.
    void SuspendQuery();
    // The system woke up.
    void Resumed();

    // "Reconnect automatically"; unticking it ends a reconnect under way.
    void SetAutoReconnect(bool on);
    bool AutoReconnect() const { return reconnect.On(); }
    // Another profile was chosen: a reconnect to the old one ends.
    void StopReconnecting();
    // Counts the wait down and starts the next attempt when it is over; the window's timer
    // calls it.
    void Tick();
    // The wait of the reconnect under way, in ms (tests).
    qint64 ReconnectWaitMs() const { return reconnect.Wait().WaitMs(); }
    // The whole seconds the countdown of that wait shows.
    qint64 ReconnectSeconds() const { return reconnect.ShownSeconds(); }
    // The status line that the live picture shows, and its colour; StatusChanged tells a new one.
    QString StatusText() const { return statusText; }
    QColor StatusColour() const { return statusColour; }

    // The one way the state changes. A move the table does not list is refused and logged;
    // staying in the same state is no move at all. True when the state is now `next`.
    bool SetState(SessionState next);
    static bool IsTransition(SessionState from, SessionState to);
    static QString StateName(SessionState state);

    SessionState State() const { return machine.Current(); }
    // While the socket is open, from the accepted connect until its close is reported.
    bool SessionOpen() const
    {
        return State() == SessionState::Connected || State() == SessionState::Disconnecting;
    }
    QString ButtonCaption() const;
    bool ButtonEnabled() const;
    QString Caption() const;
    QString TrayHint() const;

    static inline const QString kTrayHint = QStringLiteral("Kavelo");
    // The status line after the user closed the AutoConnector of a reconnect.
    static inline const QString kReconnectStoppedText = QStringLiteral("Reconnecting stopped");

signals:
    // The button, the caption or the tray hint changed.
    void ViewChanged();
    // The live picture changed (a cleared frame).
    void PictureChanged(const QRect& rect);
    // The status line changed; the window draws it in the live picture.
    void StatusChanged(const QString& text, const QColor& colour);

private:
    void OnSessionConnected(int error);
    void OnSessionClosed();
    void OnSessionDrew();
    void StartConnect(bool automatic);
    void OnPowerOnFinished(AutoConnectOutcome outcome, const QString& failure);
    void OnStateChanged(SessionState to);
    void ShowStatus(const QString& text, Qt::GlobalColor colour);
    void ShowReconnectCountdown();

    KaveloSession& session;
    ConnectionHost& host;
    PowerOnRun* run;
    StateMachine<SessionState> machine;
    ProfileCaption caption;
    QString statusText;
    QColor statusColour;
    // The wait is armed while this session or attempt is to be reopened should it end (a click on
    // "Connect" that fails is not retried).
    ReconnectOption reconnect;
    // The run under way belongs to an automatic attempt.
    bool powerOnAutomatic = false;
    // Why the last automatic attempt failed, shown above the countdown; empty when it is not
    // known (the connect itself failed).
    QString reconnectFailure;
};
