#pragma once

#include "connection_profile.h"

#include <QObject>
#include <QRect>
#include <QString>

class KaveloSession;

enum class tSessionState { Idle, Trying, Connecting, Connected, Disconnecting };

// What a connection needs from the window around it.
class ConnectionHost {
public:
    virtual ~ConnectionHost() = default;
    virtual const tConnectionProfile& CurrentProfile() const = 0;
    virtual bool HideOsd() const = 0;
    virtual void SaveSettings() = 0;
    // Switches the PVR on where needed and waits for its server; true when it closed with OK.
    virtual bool RunAutoConnector() = 0;
    virtual void OpenTfirSocket() = 0;
    virtual void CloseTfirSocket() = 0;
    virtual void FocusPicture() = 0;
};

// The life of one session from the click on "Connect" to its end: the state of the button,
// the caption and tray hint, the status line, the login, and the close before a suspend.
class ConnectionLifecycle : public QObject {
    Q_OBJECT
public:
    ConnectionLifecycle(KaveloSession& session, ConnectionHost& host, QObject* parent = nullptr);

    // The caption while no session is open.
    void SetOfflineCaption(const QString& caption);

    void Button_ConnectClick();
    void OpenSessionSockets();
    void CloseSessionSockets();
    // The system is about to suspend.
    void SuspendQuery();

    tSessionState State() const { return state; }
    QString ButtonCaption() const;
    bool ButtonEnabled() const;
    QString Caption() const { return caption; }
    QString TrayHint() const { return trayHint; }

    static inline const QString kTrayHint = QStringLiteral("Kavelo");

signals:
    // The button, the caption or the tray hint changed.
    void ViewChanged();
    // The live picture changed (status line, cleared frame).
    void PictureChanged(const QRect& rect);

private:
    void WSocket_KaveloSessionConnected(int error);
    void WSocket_KaveloSessionClosed();
    void SetState(tSessionState next);
    void SetCaption(const QString& text, const QString& hint);
    void ShowStatus(const QString& text, Qt::GlobalColor colour);

    KaveloSession& session;
    ConnectionHost& host;
    tSessionState state = tSessionState::Idle;
    QString offlineCaption;
    QString caption;
    QString trayHint = kTrayHint;
};
