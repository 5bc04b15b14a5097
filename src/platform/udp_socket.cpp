#include "platform/udp_socket.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

UdpSocket::UdpSocket(QObject* parent) : QObject(parent) {}

UdpSocket::~UdpSocket()
{
    Close();
}

bool UdpSocket::Open(const QString& peerAddress, quint16 port)
{
    Close();
    QHostAddress address;
    if (!address.setAddress(peerAddress) || address.protocol() != QAbstractSocket::IPv4Protocol) {
        errorString = QStringLiteral("'%1' is not an IPv4 address").arg(peerAddress);
        emit Error(int(QAbstractSocket::HostNotFoundError), errorString);
        return false;
    }
    // The local address the system routes to the peer from: a connected UDP socket tells it.
    QHostAddress local = QHostAddress::AnyIPv4;
    {
        QUdpSocket probe;
        probe.connectToHost(address, port);
        if (probe.waitForConnected(0) || probe.state() == QAbstractSocket::ConnectedState)
            local = probe.localAddress();
    }
    socket = new QUdpSocket(this);
    if (!socket->bind(local, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        errorString = socket->errorString();
        const int code = int(socket->error());
        delete socket;
        socket = nullptr;
        emit Error(code, errorString);
        return false;
    }
    peer = address;
    peerPort = port;
    connect(socket, &QUdpSocket::readyRead, this, &UdpSocket::ReadPending);
    return true;
}

void UdpSocket::Close()
{
    if (!socket)
        return;
    socket->disconnect(this);
    socket->close();
    socket->deleteLater();
    socket = nullptr;
}

bool UdpSocket::IsOpen() const
{
    return socket != nullptr;
}

bool UdpSocket::Send(const QByteArray& datagram)
{
    if (!socket)
        return false;
    if (socket->writeDatagram(datagram, peer, peerPort) == datagram.size())
        return true;
    // No route, an unreachable host, a datagram too large: what the system refused is reported
    // like a failed bind, so that nobody waits for a reply to something never sent.
    errorString = socket->errorString();
    emit Error(int(socket->error()), errorString);
    return false;
}

void UdpSocket::ReadPending()
{
    while (socket && socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = socket->receiveDatagram(256);
        // Only the TFIR itself may answer; anything else on the port is not its reply.
        QHostAddress sender = d.senderAddress();
        if (sender.protocol() == QAbstractSocket::IPv6Protocol) {
            bool ok = false;
            const quint32 v4 = sender.toIPv4Address(&ok);
            if (ok)
                sender = QHostAddress(v4);
        }
        if (sender != peer || d.senderPort() != peerPort)
            continue;
        emit Datagram(d.data());
    }
}
