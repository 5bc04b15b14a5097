#pragma once

#include "connection_profile.h"

#include <QObject>
#include <QString>

class DisplaySession;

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
//   Connecting -> Connected     the socket's connected event (a failed one is closed at once)
//   Connecting -> Disconnected  the connect could not even start
//   Connected -> Closing        the click on "Disconnect"
//   Connected -> Disconnected   the server or the network closed the link
//   Closing -> Disconnected     the close was reported
class VfdConnection : public QObject {
    Q_OBJECT
public:
    enum class LinkState { Disconnected, Connecting, Connected, Closing };
    Q_ENUM(LinkState)

    static const QString kTrayHint; // "KaveloVFD"

    VfdConnection(DisplaySession& session, VfdConnectionHost& host, QObject* parent = nullptr);

    // The caption while no link is open.
    void SetOfflineCaption(const QString& caption);

    void ConnectOrDisconnect();

    // The one way the state changes. A move the table does not list is refused and logged;
    // staying in the same state is no move at all. True when the state is now `next`.
    bool SetState(LinkState next);
    static bool IsTransition(LinkState from, LinkState to);
    static QString StateName(LinkState state);

    LinkState State() const { return state; }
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
    void ShowCannotConnect(const QString& reason);

    DisplaySession& session;
    VfdConnectionHost& host;
    LinkState state = LinkState::Disconnected;
    QString offlineCaption;
    // The profile the caption names: taken when a connect starts, dropped by "Disconnect". A
    // link that the server or the network ended leaves it in place.
    QString captionProfile;
    // Why the last connect failed, shown in the caption until the next click.
    QString cannotConnectProfile;
    QString cannotConnectReason;
};
