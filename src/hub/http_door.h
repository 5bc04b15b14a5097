#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace hub {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// A request as the door hands it on: its head, and the body it let in.
struct HttpRequest {
    QByteArray method;   // as sent; a HEAD request reaches the routes as GET
    QUrl url;            // the path and query as sent
    HttpHeaders headers; // names in lower case, in the order sent
    QByteArray body;
    QHostAddress peer;

    // The first value of the header, or empty.
    QByteArray Header(const QByteArray& lowerName) const;
};

// One answer to one request.
struct HttpAnswer {
    int status = 200;
    HttpHeaders headers; // Content-Length and Connection are the door's
    QByteArray body;
};

// The hub's front door: it listens, takes each connection, reads its requests through
// libhttp-parser within limits of bytes and time, and hands on only what keeps to them.
//
// - A head (request line and headers) is at most Limits::headBytes and Limits::headers, else
//   431 and the connection closes.
// - A body is judged on the head before it is read: the routes' Judge may refuse (401), a body
//   announced over its limit is refused (413), as is a chunked one that grows past it.
//   "Expect: 100-continue" is answered at once.
// - A request must arrive whole within Limits::requestMs of its first byte (of the connection,
//   for the first); a connection idle after an answer for Limits::idleMs, or whose TLS handshake
//   takes longer than Limits::handshakeMs, is closed.
// - Connections that have not shown the access token ("strangers") are at most Limits::strangers
//   in all: past that, the oldest stranger goes. From one address they are at most
//   Limits::strangersPerAddress a quarter of a second after a burst (the owner's page opens many
//   at once, each shows its token only with its head): then the oldest of them go. A connection
//   that showed the token is never closed for room.
// - WebSocket upgrades are judged on the head; one let in is handed over with its request
//   unread, and the door has done with it.
class HttpDoor : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qsizetype headBytes = 16 * 1024;
        int headers = 100;
        int requestMs = 10000;
        int idleMs = 30000;
        int handshakeMs = 10000;
        int strangersPerAddress = 16;
        int strangers = 128;
        // Answers waiting to be taken above which no further request of that connection is read.
        qint64 answerBacklogBytes = 1024 * 1024;
    };

    // The routes behind the door.
    class Routes {
    public:
        virtual ~Routes() = default;
        // Whether the head carries the access token.
        virtual bool ShowsToken(const HttpRequest& head) const = 0;
        // On the head alone, before any body: a refusal, or nothing and the body's limit.
        virtual std::optional<HttpAnswer> Judge(const HttpRequest& head,
                                                qsizetype* bodyLimit) const = 0;
        virtual HttpAnswer Serve(const HttpRequest& request) = 0;
        // A WebSocket upgrade: a refusal, or nothing; then Upgraded gets the socket, the
        // request still unread in it.
        virtual std::optional<HttpAnswer> JudgeUpgrade(const HttpRequest& head) const = 0;
        virtual void Upgraded(QTcpSocket* socket) = 0;
        // The door's own refusals (400, 413, 431), in the routes' form.
        virtual HttpAnswer Refusal(int status, const QString& message) const = 0;
    };

    HttpDoor(Routes& routes, const Limits& limits, QObject* parent = nullptr);
    ~HttpDoor() override;

    // Listens; with a configuration that holds a certificate, every connection is TLS.
    bool Listen(const QHostAddress& address, quint16 port, const QSslConfiguration* tls,
                QString* error, QAbstractSocket::SocketError* failure = nullptr);
    // Stops listening and closes every connection still at the door.
    void Close();
    quint16 Port() const;

    // Milliseconds of the door's clock, for its deadlines; tests set their own and call Sweep.
    void SetClock(std::function<qint64()> clock) { clock_ = std::move(clock); }
    void Sweep();

    // Connections at the door (not counting those handed over), and of those the strangers.
    int ConnectionCount() const { return int(connections_.size()); }
    int StrangerCount() const;

private:
    class Listener;
    struct Connection;

    void Adopt(QTcpSocket* socket, bool handshaking);
    Connection* Find(QTcpSocket* socket) const;
    void Read(Connection& connection);
    void Answer(Connection& connection, const HttpAnswer& answer, bool close);
    // Answers and ends the connection.
    void Shut(Connection& connection, const HttpAnswer& answer);
    void Linger(Connection& connection);
    void HandOver(Connection& connection);
    void Forget(QTcpSocket* socket, bool destroy = true);
    void MakeRoomFor(const QHostAddress& peer);
    void CheckRoom();
    void Drop(QTcpSocket* socket);
    qint64 Now() const { return clock_(); }

    Routes& routes_;
    Limits limits_;
    std::function<qint64()> clock_;
    Listener* listener_ = nullptr;
    std::vector<std::unique_ptr<Connection>> connections_; // oldest first
    QTimer sweep_;
    QTimer roomCheck_;
};

} // namespace hub
