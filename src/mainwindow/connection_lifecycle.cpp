#include "connection_lifecycle.h"

#include "kavelo_session.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLifecycle, "kavelo.mainwindow.connection", QtWarningMsg)

ConnectionLifecycle::ConnectionLifecycle(KaveloSession& session_, ConnectionHost& host_,
                                         QObject* parent)
    : QObject(parent), session(session_), host(host_)
{
    connect(&session, &KaveloSession::Connected, this,
            &ConnectionLifecycle::WSocket_KaveloSessionConnected);
    connect(&session, &KaveloSession::Closed, this,
            &ConnectionLifecycle::WSocket_KaveloSessionClosed);
}

void ConnectionLifecycle::SetOfflineCaption(const QString& text)
{
    offlineCaption = text;
    if (caption.isEmpty())
        SetCaption(text, trayHint);
}

QString ConnectionLifecycle::ButtonCaption() const
{
    return state == tSessionState::Connected || state == tSessionState::Disconnecting
               ? QStringLiteral("Disconnect")
               : QStringLiteral("Connect");
}

bool ConnectionLifecycle::ButtonEnabled() const
{
    return state == tSessionState::Idle || state == tSessionState::Connected;
}

void ConnectionLifecycle::SetState(tSessionState next)
{
    if (state == next)
        return;
    qCDebug(lcLifecycle) << "state" << int(state) << "->" << int(next);
    state = next;
    emit ViewChanged();
}

void ConnectionLifecycle::SetCaption(const QString& text, const QString& hint)
{
    caption = text;
    trayHint = hint;
    emit ViewChanged();
}

void ConnectionLifecycle::ShowStatus(const QString& text, Qt::GlobalColor colour)
{
    session.Picture().ShowStatusText(text, colour);
    emit PictureChanged(session.Picture().LivePicture().rect());
}

void ConnectionLifecycle::Button_ConnectClick()
{
    if (!ButtonEnabled())
        return; // a second attempt must not start while one is under way
    if (session.CommConnected) {
        SetState(tSessionState::Disconnecting); // disabled until the close is reported
        CloseSessionSockets();
        session.Picture().ClearVideoFrame();
        SetCaption(offlineCaption, kTrayHint);
        return;
    }

    CloseSessionSockets();
    SetState(tSessionState::Trying);
    // A refused login of an earlier attempt must not name the end of this one.
    session.DisconnectReason = tDisconnectReason::DR_Normal;
    host.SaveSettings();
    ShowStatus(QStringLiteral("Trying to connect to '%1'").arg(host.CurrentProfile().ProfileName),
               Qt::black);
    if (!host.RunAutoConnector()) {
        WSocket_KaveloSessionClosed();
        return;
    }
    host.FocusPicture();
    SetState(tSessionState::Connecting);
    OpenSessionSockets();
    const QString name = host.CurrentProfile().ProfileName;
    SetCaption(name + QStringLiteral(" - Kavelo"), name);
}

void ConnectionLifecycle::OpenSessionSockets()
{
    const tConnectionProfile& profile = host.CurrentProfile();
    session.Open(profile.ToppyIP, profile.ToppyPort);
    host.OpenTfirSocket();
}

void ConnectionLifecycle::CloseSessionSockets()
{
    session.Close();
    host.CloseTfirSocket();
}

void ConnectionLifecycle::WSocket_KaveloSessionConnected(int error)
{
    // A failed attempt: the closed event that follows ends it.
    if (error != 0)
        return;
    SetState(tSessionState::Connected);
    session.SendLogin(host.CurrentProfile().PwdHash);
    session.SendHideOsd(host.HideOsd());
}

void ConnectionLifecycle::WSocket_KaveloSessionClosed()
{
    SetState(tSessionState::Idle);
    ShowStatus(session.DisconnectReason == tDisconnectReason::DR_Auth
                   ? KaveloSession::kAuthFailedText
                   : KaveloSession::kDisconnectedText,
               Qt::red);
    session.Meter().Reset();
}

void ConnectionLifecycle::SuspendQuery()
{
    if (!session.CommConnected)
        return;
    CloseSessionSockets();
    session.Picture().ClearVideoFrame();
    emit PictureChanged(session.Picture().LivePicture().rect());
}
