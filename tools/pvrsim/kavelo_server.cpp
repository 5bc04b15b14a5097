#include "kavelo_server.h"

#include "crc32.h"
#include "kavelo_connection.h"
#include "test_card.h"

#include <QTcpSocket>

using namespace kavelo;

KaveloServer::KaveloServer(const KaveloServerOptions& options, QObject* parent)
    : QObject(parent), options_(options)
{
    if (options_.password) {
        quint32 hash = 0;
        if (PasswordHash(*options_.password, &hash, &passwordError_))
            expectedHash_ = hash;
    }
    picture_ = renderer_.Render(model_);
    bootTimer_.setSingleShot(true);
    connect(&server_, &QTcpServer::newConnection, this, &KaveloServer::OnNewConnection);
    connect(&bootTimer_, &QTimer::timeout, this, &KaveloServer::FinishBoot);
    connect(&log_, &MessageLog::LineAdded, this, &KaveloServer::MessageLogged);
}

KaveloServer::~KaveloServer()
{
    // The connections are children; stop them reporting into a half-destroyed server.
    for (KaveloConnection* connection : std::as_const(connections_))
        connection->disconnect(this);
}

bool KaveloServer::Listen(QString* error)
{
    if (!passwordError_.isEmpty()) {
        if (error)
            *error = passwordError_;
        return false;
    }
    if (!options_.logFile.isEmpty() && !log_.Open(options_.logFile, error))
        return false;
    if (!server_.listen(QHostAddress::LocalHost, options_.port)) {
        if (error)
            *error = QStringLiteral("Cannot listen on 127.0.0.1:%1: %2")
                         .arg(options_.port)
                         .arg(server_.errorString());
        return false;
    }
    port_ = server_.serverPort();
    return true;
}

void KaveloServer::SetClock(QTime time)
{
    if (model_.SetClock(time))
        Refresh();
}

void KaveloServer::OnNewConnection()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto* connection = new KaveloConnection(socket, options_.faults, this);
        connect(connection, &KaveloConnection::MessageReceived, this, &KaveloServer::OnMessage);
        connect(connection, &KaveloConnection::Closed, this, &KaveloServer::OnClosed);
        connections_.append(connection);
    }
}

void KaveloServer::OnClosed(KaveloConnection* connection)
{
    connections_.removeOne(connection);
    connection->deleteLater();
}

void KaveloServer::OnMessage(KaveloConnection* connection, quint32 type, quint32 argument)
{
    log_.Add(type, argument);
    if (type == MSG_Login) {
        Login(connection, argument);
        return;
    }
    if (!connection->LoggedIn())
        return;
    switch (type) {
    case MSG_Key:
        Apply(model_.PressKey(argument), connection);
        break;
    case MSG_DirectKey:
        Apply(model_.TypeCharacter(argument), connection);
        break;
    case MSG_HideOsd:
        if (hideOsd_ != (argument != 0)) {
            hideOsd_ = argument != 0;
            emit HideOsdChanged(hideOsd_);
        }
        break;
    case MSG_CaptureFrame:
        connection->SendVideoFrame(
            TestCard::Render(model_.Channel(), QStringLiteral("%1  %2")
                                                   .arg(model_.Channel())
                                                   .arg(model_.ChannelName(model_.Channel()))));
        break;
    case MSG_Reboot:
        Reboot();
        break;
    default:
        break; // keep-alive and unknown types
    }
}

void KaveloServer::Login(KaveloConnection* connection, quint32 hash)
{
    if (expectedHash_ && hash != *expectedHash_) {
        connection->SendNotice(NOTICE_AuthFailed);
        return;
    }
    if (connection->LoggedIn())
        return;
    connection->SetLoggedIn();
    connection->SendFirstPicture(picture_);
    if (!model_.Standby() && model_.Screen() == OsdScreen::TextEntry)
        connection->SendNotice(NOTICE_DirectModeOn);
}

void KaveloServer::Apply(const OsdModel::Reaction& reaction, KaveloConnection* origin)
{
    if (reaction.changed)
        Refresh();
    for (tNotice notice : reaction.notices) {
        // The recording question answers the client that pressed power; the Direct-mode
        // switches follow the shared text-entry screen on every client.
        if (notice == NOTICE_RecordingActive && origin) {
            origin->SendNotice(notice);
            continue;
        }
        for (KaveloConnection* connection : std::as_const(connections_))
            if (connection->LoggedIn())
                connection->SendNotice(notice);
    }
}

void KaveloServer::Refresh()
{
    QImage next = renderer_.Render(model_);
    if (next == picture_)
        return;
    picture_ = next;
    for (KaveloConnection* connection : std::as_const(connections_))
        if (connection->LoggedIn())
            connection->SendChanges(picture_);
    emit PictureChanged();
}

void KaveloServer::Reboot()
{
    const QList<KaveloConnection*> dropped = std::exchange(connections_, {});
    for (KaveloConnection* connection : dropped) {
        connection->Abort();
        connection->deleteLater();
    }
    server_.close();
    model_.Reset();
    Refresh();
    emit RebootStarted();
    bootTimer_.start(options_.bootMilliseconds);
}

void KaveloServer::PowerOff()
{
    for (KaveloConnection* connection : std::exchange(connections_, {})) {
        connection->Abort();
        connection->deleteLater();
    }
    bootTimer_.stop();
    server_.close();
}

bool KaveloServer::PowerOn()
{
    return server_.isListening() || server_.listen(QHostAddress::LocalHost, port_);
}

void KaveloServer::PressKey(quint32 code)
{
    log_.Add(MSG_Key, code);
    Apply(model_.PressKey(code), nullptr);
}

void KaveloServer::FinishBoot()
{
    // The port is ours again unless something else took it meanwhile; keep trying then.
    if (!server_.listen(QHostAddress::LocalHost, port_)) {
        qWarning("pvrsim: cannot listen on 127.0.0.1:%u again: %s", port_,
                 qPrintable(server_.errorString()));
        bootTimer_.start(200);
        return;
    }
    emit RebootFinished();
}
