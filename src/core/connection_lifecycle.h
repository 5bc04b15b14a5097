#pragma once

#include "platform/reconnect_wait.h"
#include "profiles/connection_profile.h"

#include <QObject>
#include <QRect>
#include <QString>

class KaveloSession;
class TickClock;

// How a run of the AutoConnector ended.
enum class AutoConnectOutcome {
    Ready,  // closed with OK: the server accepts connections
    GaveUp, // a step failed or a network error ended it
    Closed, // the user closed its window (Escape or the close box)
};

// What a connection needs from the window around it.
class ConnectionHost {
public:
    virtual ~ConnectionHost() = default;
    virtual const ConnectionProfile& CurrentProfile() const = 0;
    virtual bool HideOsd() const = 0;
    virtual void SaveSettings() = 0;
    // Switches the PVR on where needed and waits for its server.
    // An unattended run (a reconnect) shows no message box: it leaves its message in `failure`.
    virtual AutoConnectOutcome RunAutoConnector(bool unattended, QString* failure) = 0;
    virtual void OpenTfirSocket() = 0;
    virtual void CloseTfirSocket() = 0;
    virtual void FocusPicture() = 0;
};

// The life of one session from the click on "Connect" to its end: the state of the button,
// the caption and tray hint, the status line, the login, and the close before a suspend.
// The state changes in SetState alone, and only along the edges of its table:
//   Idle -> Trying              the click on "Connect"
//   Trying -> Connecting        the AutoConnector closed with OK; the socket opens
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

    ConnectionLifecycle(KaveloSession& session, ConnectionHost& host, const TickClock& clock,
                        QObject* parent = nullptr);

    // The caption while no session is open.
    void SetOfflineCaption(const QString& caption);

    void ConnectOrDisconnect();
    void OpenSessionSockets();
    void CloseSessionSockets();
    // The system is about to suspend.
    void SuspendQuery();
    // The system woke up.
    void Resumed();

    // "Reconnect automatically"; unticking it ends a reconnect under way.
    void SetAutoReconnect(bool on);
    bool AutoReconnect() const { return autoReconnect; }
    // Another profile was chosen: a reconnect to the old one ends.
    void StopReconnecting();
    // Counts the wait down and starts the next attempt when it is over; the window's timer
    // calls it.
    void Tick();
    // The wait of the reconnect under way, in ms (tests).
    qint64 ReconnectWaitMs() const { return wait.WaitMs(); }
    // The status line last shown in the live picture.
    QString StatusText() const { return statusText; }

    // The one way the state changes. A move the table does not list is refused and logged;
    // staying in the same state is no move at all. True when the state is now `next`.
    bool SetState(SessionState next);
    static bool IsTransition(SessionState from, SessionState to);
    static QString StateName(SessionState state);

    SessionState State() const { return state; }
    // While the socket is open, from the accepted connect until its close is reported.
    bool SessionOpen() const
    {
        return state == SessionState::Connected || state == SessionState::Disconnecting;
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
    // The live picture changed (status line, cleared frame).
    void PictureChanged(const QRect& rect);

private:
    void OnSessionConnected(int error);
    void OnSessionClosed();
    void OnSessionDrew();
    void StartConnect(bool automatic);
    void ShowStatus(const QString& text, Qt::GlobalColor colour);
    void ShowReconnectCountdown();

    KaveloSession& session;
    ConnectionHost& host;
    SessionState state = SessionState::Idle;
    QString offlineCaption;
    // The profile the caption names: taken when a connect starts, dropped by "Disconnect". A
    // session that the server or the network ended leaves it in place.
    QString captionProfile;
    QString statusText;
    bool autoReconnect = false;
    // Armed while this session or attempt is to be reopened should it end (a click on "Connect"
    // that fails is not retried).
    ReconnectWait wait;
    qint64 shownSeconds = -1;
    // Why the last automatic attempt failed, shown above the countdown; empty when it is not
    // known (the connect itself failed).
    QString reconnectFailure;
};
