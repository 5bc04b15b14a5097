/*
 * Runs the server side of the simulated PVR: it accepts clients, turns their messages into actions
 * on one shared OSD model and sends the resulting picture back. A key goes from OnMessage through
 * the model to Apply, which has Refresh render and distribute the picture before any notices go
 * out. Every open connection is in the list, logged in or not, so code that sends to all of them
 * checks LoggedIn first. Reboot and PowerOff empty the list and close the port; FinishBoot and
 * PowerOn open it again.
 */
#include "kavelo_server.h"

#include "kavelo_connection.h"
#include "protocol/crc32.h"
#include "test_card.h"

#include <QTcpSocket>

using namespace kavelo;

KaveloServer::KaveloServer(const KaveloServerOptions& options_, QObject* parent)
    : QObject(parent), options(options_)
{
    // A hash that cannot be computed leaves its message in passwordError. Listen then refuses to
    // start, since without expectedHash every login would be accepted.
    if (options.password) {
        quint32 hash = 0;
        if (PasswordHash(*options.password, &hash, &passwordError))
            expectedHash = hash;
    }
    // Rendered before anyone can connect, so the first login already has a picture to send.
    picture = renderer.Render(model);
    bootTimer.setSingleShot(true);
    connect(&server, &QTcpServer::newConnection, this, &KaveloServer::OnNewConnection);
    connect(&bootTimer, &QTimer::timeout, this, &KaveloServer::FinishBoot);
    connect(&log, &MessageLog::LineAdded, this, &KaveloServer::MessageLogged);
}

KaveloServer::~KaveloServer()
{
    // The connections are children; stop them reporting into a half-destroyed server.
    for (KaveloConnection* connection : std::as_const(connections))
        connection->disconnect(this);
}

bool KaveloServer::Listen(QString* error)
{
    if (!passwordError.isEmpty()) {
        if (error)
            *error = passwordError;
        return false;
    }
    if (!options.logFile.isEmpty() && !log.Open(options.logFile, error))
        return false;
    if (!server.listen(QHostAddress::LocalHost, options.port)) {
        if (error)
            *error = QStringLiteral("Cannot listen on 127.0.0.1:%1: %2")
                         .arg(options.port)
                         .arg(server.errorString());
        return false;
    }
    // Port 0 in the options lets the system choose, so the real number is kept here for listening
    // again after a reboot or power-off.
    port = server.serverPort();
    return true;
}

void KaveloServer::SetClock(QTime time)
{
    if (model.SetClock(time))
        Refresh();
}

void KaveloServer::OnNewConnection()
{
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        auto* connection = new KaveloConnection(socket, options.faults, this);
        connect(connection, &KaveloConnection::MessageReceived, this, &KaveloServer::OnMessage);
        connect(connection, &KaveloConnection::Closed, this, &KaveloServer::OnClosed);
        connections.append(connection);
    }
}

void KaveloServer::OnClosed(KaveloConnection* connection)
{
    connections.removeOne(connection);
    // The signal comes from inside the connection's own slot, so it must not be deleted at once.
    connection->deleteLater();
}

void KaveloServer::OnMessage(KaveloConnection* connection, quint32 type, quint32 argument)
{
    log.Add(type, argument);
    if (type == MSG_Login) {
        if (options.faults.dropAfterLogin)
            Drop(connection);
        else
            Login(connection, argument);
        return;
    }
    if (!connection->LoggedIn())
        return;
    switch (type) {
    case MSG_Key:
        Apply(model.PressKey(argument), connection);
        // The key takes effect before the session is dropped. With the fault off, CountKey is not
        // called at all.
        if (options.faults.dropAfterKeys > 0 &&
            connection->CountKey() >= options.faults.dropAfterKeys)
            Drop(connection);
        break;
    case MSG_DirectKey:
        Apply(model.TypeCharacter(argument), connection);
        break;
    case MSG_HideOsd:
        // Only a real change is signalled: arguments 1 and then 2 both mean hidden and emit once.
        if (hideOsd != (argument != 0)) {
            hideOsd = argument != 0;
            emit HideOsdChanged(hideOsd);
        }
        break;
    case MSG_CaptureFrame:
        // Only the asking client gets the frame. Its blocks are numbered from 3000, clear of the
        // OSD's 0 to 1619, and the shared picture stays as it is.
        connection->SendVideoFrame(TestCard::Render(
            model.Channel(),
            QStringLiteral("%1  %2").arg(model.Channel()).arg(model.ChannelName(model.Channel()))));
        break;
    case MSG_Reboot:
        Reboot();
        break;
    default:
        break; // keep-alive and unknown types
    }
}

void KaveloServer::Drop(KaveloConnection* connection)
{
    // Nothing more of what the client sent is read: the connection stops its loop once aborted.
    connections.removeOne(connection);
    // Abort marks the connection closed before it touches the socket, so Closed is not emitted and
    // OnClosed does not run. That is why the list entry is removed here.
    connection->Abort();
    connection->deleteLater();
}

void KaveloServer::Login(KaveloConnection* connection, quint32 hash)
{
    if (expectedHash && hash != *expectedHash) {
        connection->SendNotice(NOTICE_AuthFailed);
        return;
    }
    // A repeated good login sends nothing; the client already has the picture its changes build
    // on.
    if (connection->LoggedIn())
        return;
    connection->SetLoggedIn();
    connection->SendFirstPicture(picture);
    // The Direct-mode notice went only to clients logged in when the text entry opened, so a later
    // one is told here.
    if (!model.Standby() && model.Screen() == OsdScreen::TextEntry)
        connection->SendNotice(NOTICE_DirectModeOn);
}

// A null origin means the key did not come from a client; the recording question then goes to
// every logged-in client.
void KaveloServer::Apply(const OsdModel::Reaction& reaction, KaveloConnection* origin)
{
    if (reaction.changed)
        Refresh();
    for (Notice notice : reaction.notices) {
        // The recording question answers the client that pressed power; the Direct-mode
        // switches follow the shared text-entry screen on every client.
        if (notice == NOTICE_RecordingActive && origin) {
            origin->SendNotice(notice);
            continue;
        }
        for (KaveloConnection* connection : std::as_const(connections))
            if (connection->LoggedIn())
                connection->SendNotice(notice);
    }
}

void KaveloServer::Refresh()
{
    QImage next = renderer.Render(model);
    // A model change that leaves the pixels alone sends nothing and emits no signal.
    if (next == picture)
        return;
    picture = next;
    for (KaveloConnection* connection : std::as_const(connections))
        if (connection->LoggedIn())
            connection->SendChanges(picture);
    emit PictureChanged();
}

void KaveloServer::Reboot()
{
    // The list is emptied first, so the Refresh below updates the picture without sending it to
    // the clients being dropped.
    const QList<KaveloConnection*> dropped = std::exchange(connections, {});
    for (KaveloConnection* connection : dropped) {
        connection->Abort();
        connection->deleteLater();
    }
    server.close();
    model.Reset();
    Refresh();
    emit RebootStarted();
    bootTimer.start(options.bootMilliseconds);
}

// Unlike Reboot, this leaves the model and picture as they are and emits no reboot signal.
void KaveloServer::PowerOff()
{
    for (KaveloConnection* connection : std::exchange(connections, {})) {
        connection->Abort();
        connection->deleteLater();
    }
    // Without this, a reboot in progress would open the port again while the power is off.
    bootTimer.stop();
    server.close();
}

bool KaveloServer::PowerOn()
{
    return server.isListening() || server.listen(QHostAddress::LocalHost, port);
}

void KaveloServer::PressKey(quint32 code)
{
    log.Add(MSG_Key, code);
    Apply(model.PressKey(code), nullptr);
}

void KaveloServer::FinishBoot()
{
    // The port is ours again unless something else took it meanwhile; keep trying then.
    if (!server.listen(QHostAddress::LocalHost, port)) {
        qWarning("pvrsim: cannot listen on 127.0.0.1:%u again: %s", port,
                 qPrintable(server.errorString()));
        bootTimer.start(200);
        return;
    }
    emit RebootFinished();
}
