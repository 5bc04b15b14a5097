#pragma once

#include "platform/reconnect_option.h"
#include "platform/state_machine.h"
#include "profiles/connection_profile.h"

#include <QObject>
#include <QString>

class DisplaySession;
class TickClock;

// What the viewer's connection needs from the window around it.
class VfdConnectionHost {
public:
    virtual ~VfdConnectionHost() = default;
    // The selected profile; null while the selection names none.
    virtual const ConnectionProfile* CurrentProfile() const = 0;
    virtual void SaveSettings() = 0;
};

// The viewer's link from the click on "Connect" to its end: the state of the button, the caption
// and the tray hint. The state changes in SetState alone, and only along the edges of its table:
//   Disconnected -> Connecting  the click on "Connect" with an address to connect to
//   Connecting -> Connected     the socket's connected event without an error
//   Connecting -> Disconnected  the connect could not start, or failed (the caption says why)
//   Connecting -> Closing       the click on the button while connecting: the attempt ends
//   Connected -> Closing        the click on "Disconnect"
//   Connected -> Disconnected   the server or the network closed the link
//   Closing -> Disconnected     the close was reported
// With "Reconnect automatically" ticked, a link that the server or the network ended is opened
// again after a wait that doubles from 2 s up to 60 s; it starts at 2 s again only once a link
// has worked (brought a display frame or lasted half a minute), so that a server that drops
// every session is not asked again every 2 s:
//   Connected -> Reconnecting     the link ended
//   Connecting -> Reconnecting    a reconnect could not start or failed; wait longer
//   Reconnecting -> Connecting    the wait is over
//   Reconnecting -> Disconnected  "Disconnect", another profile, or the option unticked
class VfdConnection : public QObject {
    Q_OBJECT
public:
    enum class LinkState { Disconnected, Connecting, Connected, Closing, Reconnecting };
    Q_ENUM(LinkState)

    static const QString kTrayHint; // "KaveloVFD"

    VfdConnection(DisplaySession& session, VfdConnectionHost& host, const TickClock& clock,
                  QObject* parent = nullptr);

    // The caption while no link is open.
    void SetOfflineCaption(const QString& text);

    void ConnectOrDisconnect();

    // "Reconnect automatically"; unticking it ends a reconnect under way.
    void SetAutoReconnect(bool on);
    bool AutoReconnect() const { return reconnect.On(); }
    // Another profile was chosen: a reconnect to the old one ends.
    void StopReconnecting();
    // Counts the wait down and starts the next attempt when it is over, and tells a link that
    // has lasted long enough to count as working; the window's timer calls it.
    void Tick();
    // The wait of the reconnect under way, in ms (tests).
    qint64 ReconnectWaitMs() const { return reconnect.Wait().WaitMs(); }

    // The one way the state changes. A move the table does not list is refused and logged;
    // staying in the same state is no move at all. True when the state is now `next`.
    bool SetState(LinkState next);
    static bool IsTransition(LinkState from, LinkState to);
    static QString StateName(LinkState state);

    LinkState State() const { return machine.Current(); }
    QString ButtonCaption() const;
    bool ButtonEnabled() const;
    QString Caption() const;
    QString TrayHint() const;

signals:
    // The button, the caption or the tray hint changed.
    void ViewChanged();

private:
    void OnSessionConnected(int error);
    void OnSessionClosed();
    void OnFrameReceived();
    void StartConnect();
    void OnStateChanged(LinkState to);
    void ShowCannotConnect(const QString& reason);

    DisplaySession& session;
    VfdConnectionHost& host;
    StateMachine<LinkState> machine;
    ProfileCaption caption;
    // Why the last connect failed, shown in the caption until the next click.
    QString cannotConnectProfile;
    QString cannotConnectReason;
    // The wait is armed while this link or attempt is to be reopened should it end (a click on
    // "Connect" that fails, or one on the button while connecting, is not retried).
    ReconnectOption reconnect;
};
