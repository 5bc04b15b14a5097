#pragma once

#include <QHostAddress>
#include <QObject>

class QUdpSocket;

// A UDP link with one peer, sent from the same local port number as the peer's port (as the
// TFIR expects) and bound to the local address the system uses to reach the peer. Datagrams
// from anyone but the peer's address and port are dropped.
class UdpSocket : public QObject {
    Q_OBJECT
public:
    explicit UdpSocket(QObject* parent = nullptr);
    ~UdpSocket() override;

    // False, with ErrorString(), when the peer is no IPv4 address or the port cannot be bound;
    // Error() is emitted as well.
    bool Open(const QString& peerAddress, quint16 port);
    void Close();
    bool IsOpen() const;
    bool Send(const QByteArray& datagram);
    QString ErrorString() const { return errorString; }

signals:
    void Datagram(const QByteArray& datagram);
    void Error(int code, const QString& text);

private:
    void ReadPending();

    QUdpSocket* socket = nullptr;
    QHostAddress peer;
    quint16 peerPort = 0;
    QString errorString;
};
