#include "vfd_server.h"

#include "kavelo_server.h"

#include <QTcpSocket>

VfdServer::VfdServer(const VfdServerOptions& options, KaveloServer* pvr, QObject* parent)
    : QObject(parent), options_(options), pvr_(pvr)
{
    connect(&server_, &QTcpServer::newConnection, this, &VfdServer::OnNewConnection);
    connect(&timer_, &QTimer::timeout, this, &VfdServer::Tick);
    if (pvr_) {
        connect(pvr_, &KaveloServer::PictureChanged, this, &VfdServer::Refresh);
        connect(pvr_, &KaveloServer::MessageLogged, this, &VfdServer::OnKeyLogged);
    }
    Refresh();
}

VfdServer::~VfdServer()
{
    for (QTcpSocket* client : std::as_const(clients_))
        client->disconnect(this);
}

bool VfdServer::Listen(QString* error)
{
    if (!server_.listen(QHostAddress::LocalHost, options_.port)) {
        if (error)
            *error = QStringLiteral("display server cannot listen on 127.0.0.1:%1: %2")
                         .arg(options_.port)
                         .arg(server_.errorString());
        return false;
    }
    port_ = server_.serverPort();
    if (options_.tickMs > 0)
        timer_.start(options_.tickMs);
    return true;
}

void VfdServer::OnNewConnection()
{
    while (QTcpSocket* client = server_.nextPendingConnection()) {
        clients_.append(client);
        connect(client, &QTcpSocket::readyRead, this,
                [this, client] { bytesFromClients_ += client->readAll().size(); });
        connect(client, &QTcpSocket::disconnected, this, [this, client] {
            clients_.removeOne(client);
            client->deleteLater();
        });
        client->write(lastSent_.isEmpty() ? model_.Frame() : lastSent_);
    }
}

void VfdServer::OnKeyLogged(const QString& line)
{
    // The Kavelo server logs every remote key as "KEY 0x%08X".
    if (!line.startsWith(QLatin1String("KEY ")))
        return;
    bool ok = false;
    const quint32 code = line.mid(4).toUInt(&ok, 16);
    if (ok && model_.PressKey(code))
        Refresh();
}

void VfdServer::Refresh()
{
    if (pvr_) {
        const OsdModel& osd = pvr_->Model();
        model_.SetClock(osd.Clock());
        model_.SetStandby(osd.Standby());
        model_.SetChannelName(osd.ChannelName(osd.Channel()));
        model_.SetRecording(osd.Recording());
    }
    const QByteArray frame = model_.Frame();
    if (frame != lastSent_)
        SendToAll(frame);
}

void VfdServer::Tick()
{
    model_.Tick();
    ++ticksSinceSend_;
    const QByteArray frame = model_.Frame();
    if (frame != lastSent_ || ticksSinceSend_ >= 2)
        SendToAll(frame);
}

void VfdServer::SendToAll(const QByteArray& frame)
{
    lastSent_ = frame;
    ticksSinceSend_ = 0;
    for (QTcpSocket* client : std::as_const(clients_))
        client->write(frame);
}

void VfdServer::PowerOff()
{
    for (QTcpSocket* client : std::exchange(clients_, {})) {
        client->abort();
        client->deleteLater();
    }
    server_.close();
}

bool VfdServer::PowerOn()
{
    return server_.isListening() || server_.listen(QHostAddress::LocalHost, port_);
}
