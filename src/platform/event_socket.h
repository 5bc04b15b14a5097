#pragma once

#include "platform/byte_source.h"

#include <QAbstractSocket>
#include <QObject>
#include <QString>

class QTcpSocket;

// A TCP client with the event order the session protocols are written for:
// SessionConnected(error) once per Connect (a failed attempt reports error != 0 and is followed
// by SessionClosed), DataAvailable(error) as bytes arrive, SessionClosed(error) once when a
// connection that was attempted ends for any reason.
class EventSocket : public QObject, public ByteSource {
    Q_OBJECT
public:
    explicit EventSocket(QObject* parent = nullptr);
    ~EventSocket() override;

    void Connect(const QString& host, quint16 port);
    // Closes the connection; SessionClosed follows, at once or when the peer has taken what was
    // queued, when a connection was attempted.
    void Close();
    // Drops the connection at once without flushing what is queued.
    void Abort();

    bool IsConnected() const;
    // Queues the whole buffer; never blocks.
    qint64 Send(const QByteArray& bytes);
    qint64 Read(char* data, qint64 maxSize) override;
    qint64 BytesAvailable() const override;

    // SO_SNDBUF as the system reports it for the connected socket (0 before connecting).
    int SendBufferSize() const override;
    void SetReceiveBufferSize(int bytes);

    QString ErrorString() const;

signals:
    void SessionConnected(int error);
    void DataAvailable(int error);
    void SessionClosed(int error);

private:
    void OnConnected();
    void OnDisconnected();
    void OnError(QAbstractSocket::SocketError error);

    QTcpSocket* socket;
    bool attempting = false; // between Connect and the matching SessionClosed
    bool connected = false;
    int lastError = 0;
};
