/*
 * Serves the front panel's display frames to TCP clients on the loopback address. Changes in the
 * PVR and its logged keys update the panel model, and a timer moves its blinking and turning
 * parts. Refresh and Tick both compare the new frame with lastSent and pass it to SendToAll, which
 * keeps that copy current.
 */
#include "vfd_server.h"

#include "kavelo_server.h"

#include <QTcpSocket>

VfdServer::VfdServer(const VfdServerOptions& options_, KaveloServer* pvr_, QObject* parent)
    : QObject(parent), options(options_), pvr(pvr_)
{
    connect(&server, &QTcpServer::newConnection, this, &VfdServer::OnNewConnection);
    connect(&timer, &QTimer::timeout, this, &VfdServer::Tick);
    // Without a PVR the model keeps its own defaults and only the timer moves it.
    if (pvr) {
        connect(pvr, &KaveloServer::PictureChanged, this, &VfdServer::Refresh);
        connect(pvr, &KaveloServer::MessageLogged, this, &VfdServer::OnKeyLogged);
    }
    Refresh();
}

VfdServer::~VfdServer()
{
    // A socket may still emit disconnected while it is being destroyed, and the slot would then
    // use a list that may be gone.
    for (QTcpSocket* client : std::as_const(clients))
        client->disconnect(this);
}

bool VfdServer::Listen(QString* error)
{
    if (!server.listen(QHostAddress::LocalHost, options.port)) {
        if (error)
            *error = QStringLiteral("display server cannot listen on 127.0.0.1:%1: %2")
                         .arg(options.port)
                         .arg(server.errorString());
        return false;
    }
    // Kept because options.port may be 0; PowerOn needs the port actually given to come back on
    // the same one.
    port = server.serverPort();
    if (options.tickMs > 0)
        timer.start(options.tickMs);
    return true;
}

void VfdServer::OnNewConnection()
{
    while (QTcpSocket* client = server.nextPendingConnection()) {
        if (options.drop) {
            client->close();
            client->deleteLater();
            continue;
        }
        clients.append(client);
        connect(client, &QTcpSocket::readyRead, this,
                [this, client] { bytesFromClients += client->readAll().size(); });
        connect(client, &QTcpSocket::disconnected, this, [this, client] {
            clients.removeOne(client);
            client->deleteLater();
        });
        // A new client gets a full frame at once instead of waiting for the next change.
        client->write(lastSent.isEmpty() ? model.Frame() : lastSent);
    }
}

void VfdServer::OnKeyLogged(const QString& line)
{
    // The Kavelo server logs every remote key as "KEY 0x%08X".
    if (!line.startsWith(QLatin1String("KEY ")))
        return;
    bool ok = false;
    // Base 16 accepts the 0x prefix: "KEY 0x0001000C" gives 0x1000C, the mute key.
    const quint32 code = line.mid(4).toUInt(&ok, 16);
    if (ok && model.PressKey(code))
        Refresh();
}

void VfdServer::Refresh()
{
    if (pvr) {
        const OsdModel& osd = pvr->Model();
        model.SetClock(osd.Clock());
        model.SetStandby(osd.Standby());
        model.SetChannelName(osd.ChannelName(osd.Channel()));
        model.SetRecording(osd.Recording());
    }
    const QByteArray frame = model.Frame();
    if (frame != lastSent)
        SendToAll(frame);
}

void VfdServer::Tick()
{
    model.Tick();
    ++ticksSinceSend;
    const QByteArray frame = model.Frame();
    // An unchanged frame is still repeated on the second tick after the last send. This matters in
    // standby, where the steady colon leaves the frame the same.
    if (frame != lastSent || ticksSinceSend >= 2)
        SendToAll(frame);
}

void VfdServer::SendToAll(const QByteArray& frame)
{
    lastSent = frame;
    ticksSinceSend = 0;
    for (QTcpSocket* client : std::as_const(clients))
        client->write(frame);
}

void VfdServer::PowerOff()
{
    // The list is emptied before the loop because abort() can emit disconnected, whose slot
    // removes the client from clients and would disturb the iteration.
    for (QTcpSocket* client : std::exchange(clients, {})) {
        client->abort();
        client->deleteLater();
    }
    server.close();
}

bool VfdServer::PowerOn()
{
    // Does nothing if already listening, so repeated calls succeed.
    return server.isListening() || server.listen(QHostAddress::LocalHost, port);
}
