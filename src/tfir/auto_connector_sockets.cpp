/*
 * Ties the AutoConnector to a UDP socket and a TCP probe. Datagrams and UDP errors are passed on
 * to the connector as they arrive, while the probe is only polled: its state changes are logged,
 * and the connector asks for the state in its own step.
 */
#include "tfir/auto_connector_sockets.h"

#include "platform/udp_socket.h"

#include <QTcpSocket>

// Both sockets are children of this object and are deleted with it. Until SetConnector is called,
// datagrams and errors are dropped.
AutoConnectorSockets::AutoConnectorSockets(QObject* parent)
    : QObject(parent), udp(new UdpSocket(this)), probe(new QTcpSocket(this))
{
    connect(udp, &UdpSocket::Datagram, this, [this](const QByteArray& d) {
        if (connector)
            connector->HandleTFIRData(d);
    });
    connect(udp, &UdpSocket::Error, this, [this](int code, const QString& text) {
        if (connector)
            connector->NetworkError(code, text);
    });
    connect(probe, &QTcpSocket::stateChanged, this, [](QAbstractSocket::SocketState state) {
        qCDebug(lcAutoConnector) << "WSocket_XMTChangeState:" << state;
    });
}

void AutoConnectorSockets::OpenTfir(const QString& ip, quint16 port)
{
    udp->Open(ip, port); // a failure reaches the connector as a network error
}

void AutoConnectorSockets::SendTfir(const QByteArray& datagram)
{
    udp->Send(datagram);
}

void AutoConnectorSockets::CloseTfir()
{
    udp->Close();
}

void AutoConnectorSockets::StartProbe(const QString& host, quint16 port)
{
    // QTcpSocket accepts a new connectToHost only when unconnected, so whatever is left of an
    // earlier attempt is cut off first.
    probe->abort();
    // An address that cannot be resolved leaves the probe closed; it is tried again next tick.
    probe->connectToHost(host, port);
}

// A closing socket counts as closed, so the connector starts a new attempt instead of waiting.
// Host lookup and connecting both fall under Connecting.
AutoConnectorNet::ProbeState AutoConnectorSockets::Probe() const
{
    switch (probe->state()) {
    case QAbstractSocket::ConnectedState:
        return ProbeState::Connected;
    case QAbstractSocket::UnconnectedState:
    case QAbstractSocket::ClosingState:
        return ProbeState::Closed;
    default:
        return ProbeState::Connecting;
    }
}

QString AutoConnectorSockets::ProbeStateName() const
{
    switch (probe->state()) {
    case QAbstractSocket::UnconnectedState:
        return QStringLiteral("wsClosed");
    case QAbstractSocket::HostLookupState:
        return QStringLiteral("wsOpened");
    case QAbstractSocket::ConnectingState:
        return QStringLiteral("wsConnecting");
    case QAbstractSocket::ConnectedState:
        return QStringLiteral("wsConnected");
    case QAbstractSocket::BoundState:
        return QStringLiteral("wsBound");
    case QAbstractSocket::ListeningState:
        return QStringLiteral("wsListening");
    case QAbstractSocket::ClosingState:
        break;
    }
    return QStringLiteral("wsClosed");
}

void AutoConnectorSockets::CloseProbe()
{
    // Unlike a graceful close, abort drops the connection at once, so Probe reports Closed right
    // afterwards.
    probe->abort();
}
