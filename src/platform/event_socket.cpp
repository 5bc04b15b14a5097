#include "platform/event_socket.h"

#include <QTcpSocket>

EventSocket::EventSocket(QObject* parent) : QObject(parent), socket(new QTcpSocket(this))
{
    connect(socket, &QTcpSocket::connected, this, &EventSocket::OnConnected);
    connect(socket, &QTcpSocket::disconnected, this, &EventSocket::OnDisconnected);
    connect(socket, &QTcpSocket::errorOccurred, this, &EventSocket::OnError);
    connect(socket, &QTcpSocket::readyRead, this, [this] { emit DataAvailable(0); });
}

EventSocket::~EventSocket()
{
    socket->disconnect(this);
}

void EventSocket::Connect(const QString& host, quint16 port)
{
    if (attempting)
        Abort();
    attempting = true;
    connected = false;
    lastError = 0;
    socket->connectToHost(host, port);
}

void EventSocket::Close()
{
    if (!attempting)
        return;
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        OnDisconnected();
        return;
    }
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        OnDisconnected();
}

void EventSocket::Abort()
{
    if (!attempting)
        return;
    socket->abort();
    OnDisconnected();
}

bool EventSocket::IsConnected() const
{
    return connected && socket->state() == QAbstractSocket::ConnectedState;
}

qint64 EventSocket::Send(const QByteArray& bytes)
{
    if (!IsConnected())
        return -1;
    // Out at once rather than on the next turn of the event loop, which may first spend
    // milliseconds on a data event: a key reaches the peer while a flood comes in.
    const qint64 written = socket->write(bytes);
    socket->flush();
    return written;
}

qint64 EventSocket::Read(char* data, qint64 maxSize)
{
    if (maxSize <= 0 || socket->bytesAvailable() == 0)
        return -1;
    return socket->read(data, maxSize);
}

qint64 EventSocket::BytesAvailable() const
{
    return socket->bytesAvailable();
}

int EventSocket::SendBufferSize() const
{
    return socket->socketOption(QAbstractSocket::SendBufferSizeSocketOption).toInt();
}

void EventSocket::SetReceiveBufferSize(int bytes)
{
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, bytes);
}

QString EventSocket::ErrorString() const
{
    return socket->errorString();
}

void EventSocket::OnConnected()
{
    connected = true;
    emit SessionConnected(0);
}

void EventSocket::OnDisconnected()
{
    if (!attempting)
        return;
    attempting = false;
    connected = false;
    emit SessionClosed(lastError);
}

void EventSocket::OnError(QAbstractSocket::SocketError error)
{
    // The remote side closing is the normal end of a session, not an error.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    lastError = static_cast<int>(error) + 1;
    if (!connected && attempting) {
        // A refused or failed connect: Qt goes to UnconnectedState without disconnected().
        emit SessionConnected(lastError);
        OnDisconnected();
    }
}
