#include "hub/http_door.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <http_parser.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hub {

QByteArray HttpRequest::Header(const QByteArray& lowerName) const
{
    for (const auto& [name, value] : headers) {
        if (name == lowerName)
            return value;
    }
    return {};
}

namespace {

// What a refused connection may still send after its answer is read and dropped for this long,
// so that the peer gets the answer rather than a reset.
constexpr int kLingerMs = 2000;
// How long a burst of connections from one address has to show the token before the oldest
// strangers among them go.
constexpr int kRoomCheckMs = 250;
// Connections the system keeps waiting to be taken: a flood of them must not crowd out the
// owner's next one.
constexpr int kListenBacklog = 1024;
// Bytes read from a connection ahead of the parser: a head at most, and a few pieces of body.
constexpr qint64 kReadAheadBytes = 64 * 1024;

QByteArray StatusLine(int status)
{
    const char* reason = http_status_str(http_status(status));
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
}

} // namespace

class HttpDoor::Listener : public QTcpServer {
public:
    Listener(HttpDoor& door, const QSslConfiguration* tls, QObject* parent)
        : QTcpServer(parent), door_(door)
    {
        if (tls)
            tls_ = *tls;
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* socket = tls_ ? new QSslSocket : new QTcpSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            ::close(int(descriptor));
            delete socket;
            return;
        }
        if (tls_) {
            auto* ssl = static_cast<QSslSocket*>(socket);
            ssl->setSslConfiguration(*tls_);
            door_.Adopt(ssl, true);
            ssl->startServerEncryption();
        } else {
            door_.Adopt(socket, false);
        }
    }

private:
    HttpDoor& door_;
    std::optional<QSslConfiguration> tls_;
};

struct HttpDoor::Connection {
    enum class Phase { Handshake, Open, Closing };

    HttpDoor* door = nullptr;
    QPointer<QTcpSocket> socket;
    QHostAddress peer;
    Phase phase = Phase::Open;
    qint64 deadline = 0;
    bool trusted = false;
    bool answeredOnce = false;
    http_parser parser{};

    // The request being read.
    qsizetype held = 0; // bytes parsed and left in the socket: the head until it is judged
    int headerCount = 0;
    bool inValue = false;
    bool headDone = false;
    bool headJudged = false;
    bool messageDone = false;
    bool tooManyHeaders = false;
    bool bodyTooLarge = false;
    bool headOnly = false;
    bool keepAlive = true;
    qsizetype bodyLimit = 0;
    QByteArray target;
    QByteArray field;
    QByteArray value;
    HttpRequest request;

    void NextRequest()
    {
        held = 0;
        headerCount = 0;
        inValue = false;
        headDone = headJudged = messageDone = tooManyHeaders = bodyTooLarge = headOnly = false;
        keepAlive = true;
        bodyLimit = 0;
        target.clear();
        field.clear();
        value.clear();
        request = HttpRequest{};
        request.peer = peer;
    }

    void EndHeader()
    {
        if (!field.isEmpty())
            request.headers.append({field.toLower(), value.trimmed()});
        field.clear();
        value.clear();
    }

    // libhttp-parser's callbacks; each pauses it where the door has something to decide.
    static Connection* Of(http_parser* parser) { return static_cast<Connection*>(parser->data); }

    static int OnMessageBegin(http_parser* parser)
    {
        Connection* c = Of(parser);
        // The first request's time runs from the connection's start, a later one's from its
        // first byte.
        if (c->answeredOnce)
            c->deadline = c->door->Now() + c->door->limits_.requestMs;
        return 0;
    }

    static int OnUrl(http_parser* parser, const char* at, size_t length)
    {
        Of(parser)->target.append(at, qsizetype(length));
        return 0;
    }

    static int OnHeaderField(http_parser* parser, const char* at, size_t length)
    {
        Connection* c = Of(parser);
        if (c->inValue || c->field.isEmpty()) {
            c->EndHeader();
            if (++c->headerCount > c->door->limits_.headers) {
                c->tooManyHeaders = true;
                http_parser_pause(parser, 1);
            }
        }
        c->inValue = false;
        c->field.append(at, qsizetype(length));
        return 0;
    }

    static int OnHeaderValue(http_parser* parser, const char* at, size_t length)
    {
        Connection* c = Of(parser);
        c->inValue = true;
        c->value.append(at, qsizetype(length));
        return 0;
    }

    static int OnHeadersComplete(http_parser* parser)
    {
        Connection* c = Of(parser);
        c->EndHeader();
        const QByteArray method = http_method_str(http_method(parser->method));
        c->headOnly = method == "HEAD";
        c->request.method = c->headOnly ? QByteArray("GET") : method;
        c->request.url = QUrl::fromEncoded(c->target);
        c->keepAlive = http_should_keep_alive(parser) != 0;
        c->headDone = true;
        http_parser_pause(parser, 1);
        return 0;
    }

    static int OnBody(http_parser* parser, const char* at, size_t length)
    {
        Connection* c = Of(parser);
        if (c->request.body.size() + qsizetype(length) > c->bodyLimit) {
            c->bodyTooLarge = true;
            http_parser_pause(parser, 1);
            return 0;
        }
        c->request.body.append(at, qsizetype(length));
        return 0;
    }

    static int OnMessageComplete(http_parser* parser)
    {
        Of(parser)->messageDone = true;
        http_parser_pause(parser, 1);
        return 0;
    }

    static const http_parser_settings& Settings()
    {
        static const http_parser_settings settings = [] {
            http_parser_settings s;
            http_parser_settings_init(&s);
            s.on_message_begin = OnMessageBegin;
            s.on_url = OnUrl;
            s.on_header_field = OnHeaderField;
            s.on_header_value = OnHeaderValue;
            s.on_headers_complete = OnHeadersComplete;
            s.on_body = OnBody;
            s.on_message_complete = OnMessageComplete;
            return s;
        }();
        return settings;
    }
};

HttpDoor::HttpDoor(Routes& routes, const Limits& limits, QObject* parent)
    : QObject(parent), routes_(routes), limits_(limits)
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    clock_ = [clock] { return clock->elapsed(); };
    sweep_.setInterval(500);
    connect(&sweep_, &QTimer::timeout, this, &HttpDoor::Sweep);
    roomCheck_.setSingleShot(true);
    roomCheck_.setInterval(kRoomCheckMs);
    connect(&roomCheck_, &QTimer::timeout, this, &HttpDoor::CheckRoom);
}

HttpDoor::~HttpDoor()
{
    Close();
}

bool HttpDoor::Listen(const QHostAddress& address, quint16 port, const QSslConfiguration* tls,
                      QString* error, QAbstractSocket::SocketError* failure)
{
    Close();
    auto* listener = new Listener(*this, tls, this);
    // Refused connections wait in the system's queue rather than being taken and dropped.
    connect(listener, &QTcpServer::acceptError, this, [listener] {
        // Out of file descriptors, most likely: the strangers' room makes some, so try again
        // shortly rather than give up listening.
        listener->pauseAccepting();
        QTimer::singleShot(100, listener, &QTcpServer::resumeAccepting);
    });
    listener->setListenBacklogSize(kListenBacklog);
    if (!listener->listen(address, port)) {
        if (error)
            *error = listener->errorString();
        if (failure)
            *failure = listener->serverError();
        delete listener;
        return false;
    }
    listener_ = listener;
    sweep_.start();
    return true;
}

void HttpDoor::Close()
{
    if (listener_) {
        listener_->close();
        listener_->deleteLater();
        listener_ = nullptr;
    }
    sweep_.stop();
    roomCheck_.stop();
    for (auto& connection : std::exchange(connections_, {})) {
        if (QTcpSocket* socket = connection->socket) {
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
    }
}

quint16 HttpDoor::Port() const
{
    return listener_ ? listener_->serverPort() : 0;
}

int HttpDoor::StrangerCount() const
{
    return int(std::count_if(connections_.begin(), connections_.end(),
                             [](const auto& c) { return !c->trusted; }));
}

void HttpDoor::Drop(QTcpSocket* socket)
{
    socket->disconnect(this);
    socket->abort();
    Forget(socket);
}

void HttpDoor::MakeRoomFor(const QHostAddress& peer)
{
    // In all: the oldest stranger goes at once, so that the files stay within bounds.
    while (StrangerCount() >= limits_.strangers) {
        auto oldest = std::find_if(connections_.begin(), connections_.end(),
                                   [](const auto& c) { return !c->trusted; });
        Drop((*oldest)->socket);
    }
    // From one address: a moment later, as the owner's own page opens many connections at once
    // and each shows its token only when its head has come.
    const auto fromPeer =
        std::count_if(connections_.begin(), connections_.end(),
                      [&](const auto& c) { return !c->trusted && c->peer == peer; });
    if (fromPeer >= limits_.strangersPerAddress && !roomCheck_.isActive())
        roomCheck_.start();
}

void HttpDoor::CheckRoom()
{
    QHash<QHostAddress, int> strangers;
    for (const auto& c : connections_) {
        if (!c->trusted)
            ++strangers[c->peer];
    }
    std::vector<QTcpSocket*> leaving;
    for (const auto& c : connections_) { // oldest first
        if (!c->trusted && strangers[c->peer] > limits_.strangersPerAddress) {
            --strangers[c->peer];
            leaving.push_back(c->socket);
        }
    }
    for (QTcpSocket* socket : leaving)
        Drop(socket);
}

void HttpDoor::Adopt(QTcpSocket* socket, bool handshaking)
{
    const QHostAddress peer = socket->peerAddress();
    MakeRoomFor(peer);
    auto connection = std::make_unique<Connection>();
    Connection& c = *connection;
    c.door = this;
    c.socket = socket;
    c.peer = peer;
    c.phase = handshaking ? Connection::Phase::Handshake : Connection::Phase::Open;
    c.deadline = Now() + (handshaking ? limits_.handshakeMs : limits_.requestMs);
    socket->setParent(this);
    socket->setReadBufferSize(kReadAheadBytes);
    http_parser_init(&c.parser, HTTP_REQUEST);
    c.parser.data = &c;
    c.NextRequest();
    connections_.push_back(std::move(connection));

    // The lambdas hold the socket weakly: queued calls may come after it is gone.
    const QPointer<QTcpSocket> weak(socket);
    connect(socket, &QTcpSocket::readyRead, this, [this, weak] {
        Connection* found = Find(weak);
        if (!found)
            return;
        if (found->phase == Connection::Phase::Closing)
            weak->skip(weak->bytesAvailable()); // answered already: what comes is dropped
        else
            Read(*found);
    });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, weak] {
        Connection* found = Find(weak);
        if (!found)
            return;
        if (found->phase == Connection::Phase::Closing)
            Linger(*found);
        else if (found->phase == Connection::Phase::Open)
            Read(*found);
    });
    // Queued: a socket may close while the door is reading it.
    connect(
        socket, &QTcpSocket::disconnected, this, [this, weak] { Forget(weak); },
        Qt::QueuedConnection);
    connect(
        socket, &QTcpSocket::errorOccurred, this,
        [this, weak] {
            if (weak && weak->state() == QAbstractSocket::UnconnectedState)
                Forget(weak);
        },
        Qt::QueuedConnection);
    if (handshaking) {
        connect(static_cast<QSslSocket*>(socket), &QSslSocket::encrypted, this, [this, weak] {
            if (Connection* found = Find(weak)) {
                found->phase = Connection::Phase::Open;
                found->deadline = Now() + limits_.requestMs;
                Read(*found);
            }
        });
    }
}

HttpDoor::Connection* HttpDoor::Find(QTcpSocket* socket) const
{
    if (!socket)
        return nullptr;
    for (const auto& c : connections_) {
        if (c->socket == socket)
            return c.get();
    }
    return nullptr;
}

void HttpDoor::Read(Connection& c)
{
    QTcpSocket* socket = c.socket;
    while (socket && c.phase == Connection::Phase::Open) {
        if (socket->bytesToWrite() > limits_.answerBacklogBytes)
            return; // on again when the peer has taken its answers
        const qint64 available = socket->bytesAvailable();
        if (available <= c.held)
            return;
        // A head is read no further than one byte past its limit.
        const qint64 take =
            c.headDone ? available : std::min<qint64>(available, limits_.headBytes + 1);
        const QByteArray data = socket->peek(take);
        const size_t parsed =
            http_parser_execute(&c.parser, &Connection::Settings(), data.constData() + c.held,
                                size_t(data.size() - c.held));
        c.held += qsizetype(parsed);
        const http_errno error = HTTP_PARSER_ERRNO(&c.parser);
        if (c.tooManyHeaders)
            return Shut(c, routes_.Refusal(431, QStringLiteral("too many header fields")));
        if (error != HPE_OK && error != HPE_PAUSED) {
            // The parser's own limit lies above ours; a head it finds too long is ours too.
            if (error == HPE_HEADER_OVERFLOW)
                return Shut(c,
                            routes_.Refusal(431, QStringLiteral("the request's head is too long")));
            return Shut(c, routes_.Refusal(400, QStringLiteral("not an HTTP request")));
        }
        if (!c.headDone) {
            if (c.held > limits_.headBytes)
                return Shut(c,
                            routes_.Refusal(431, QStringLiteral("the request's head is too long")));
            if (qint64(c.held) < take)
                return Shut(c, routes_.Refusal(400, QStringLiteral("not an HTTP request")));
            continue;
        }
        if (!c.headJudged) {
            c.headJudged = true;
            if (c.parser.upgrade) {
                if (std::optional<HttpAnswer> refusal = routes_.JudgeUpgrade(c.request))
                    return Shut(c, *refusal);
                return HandOver(c);
            }
            // The head is done with: what follows is body, or the next request.
            socket->skip(c.held);
            c.held = 0;
            if (routes_.ShowsToken(c.request))
                c.trusted = true;
            qsizetype limit = 0;
            if (std::optional<HttpAnswer> refusal = routes_.Judge(c.request, &limit))
                return Shut(c, *refusal);
            c.bodyLimit = limit;
            const bool chunked = (c.parser.flags & F_CHUNKED) != 0;
            const bool announced =
                !chunked && c.parser.content_length != ULLONG_MAX && c.parser.content_length > 0;
            if (announced && c.parser.content_length > quint64(limit))
                return Shut(c, routes_.Refusal(
                                   413, QStringLiteral("the body is over %1 bytes").arg(limit)));
            if ((announced || chunked) &&
                c.request.Header("expect").compare("100-continue", Qt::CaseInsensitive) == 0)
                socket->write(StatusLine(100) + "\r\n");
            http_parser_pause(&c.parser, 0);
            continue;
        }
        socket->skip(c.held);
        c.held = 0;
        if (c.bodyTooLarge)
            return Shut(c, routes_.Refusal(
                               413, QStringLiteral("the body is over %1 bytes").arg(c.bodyLimit)));
        if (c.messageDone) {
            const HttpAnswer answer = routes_.Serve(c.request);
            if (!c.keepAlive)
                return Shut(c, answer);
            Answer(c, answer, false);
            c.answeredOnce = true;
            c.deadline = Now() + limits_.idleMs;
            c.NextRequest();
            http_parser_pause(&c.parser, 0);
            continue;
        }
        if (error == HPE_PAUSED)
            http_parser_pause(&c.parser, 0);
    }
}

void HttpDoor::Answer(Connection& c, const HttpAnswer& answer, bool close)
{
    QByteArray out = StatusLine(answer.status);
    for (const auto& [name, value] : answer.headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";
    if (!c.headOnly)
        out += answer.body;
    c.socket->write(out);
}

void HttpDoor::Shut(Connection& c, const HttpAnswer& answer)
{
    Answer(c, answer, true);
    c.phase = Connection::Phase::Closing;
    c.deadline = Now() + kLingerMs;
    Linger(c);
}

void HttpDoor::Linger(Connection& c)
{
    QTcpSocket* socket = c.socket;
    if (!socket)
        return;
    // What the peer still sends is read and dropped, so that the answer is not lost to a reset.
    socket->skip(socket->bytesAvailable());
    if (socket->bytesToWrite() > 0)
        return;
    if (qobject_cast<QSslSocket*>(socket)) {
        socket->disconnectFromHost();
        return;
    }
    // The answer is out: no more to send, and the connection ends when the peer closes its side
    // or the linger runs out.
    ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
}

void HttpDoor::HandOver(Connection& c)
{
    QTcpSocket* socket = c.socket;
    socket->disconnect(this);
    socket->setReadBufferSize(0);
    Forget(socket, false);
    routes_.Upgraded(socket);
}

void HttpDoor::Forget(QTcpSocket* socket, bool destroy)
{
    if (!socket)
        return;
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [socket](const auto& c) { return c->socket == socket; });
    if (it == connections_.end())
        return;
    connections_.erase(it);
    if (destroy && socket) {
        socket->disconnect(this);
        socket->deleteLater();
    }
}

void HttpDoor::Sweep()
{
    const qint64 now = Now();
    std::vector<QTcpSocket*> late;
    for (const auto& c : connections_) {
        if (c->deadline <= now && c->socket)
            late.push_back(c->socket);
    }
    for (QTcpSocket* socket : late)
        Drop(socket);
}

} // namespace hub
