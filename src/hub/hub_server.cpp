/*
 * Serves the hub's page, a small HTTP API and a WebSocket that shows the model's picture in
 * browsers and turns their input into key presses. Judge and JudgeUpgrade decide from a request's
 * head whether it may go on; Serve then answers it, or Upgraded passes its socket to the WebSocket
 * server, from which AcceptViewers makes a Viewer. The model's signals go out to the viewers
 * through SendPicture and SendText, while HandlePageText carries page messages the other way.
 * Viewers remember the keys they hold, so that Drop, Close and CheckPages can release them. Listen
 * has to succeed before Link can give the right port.
 */
#include "hub/hub_server.h"

#include "hub/hub_token.h"

#include "hub/key_names.h"
#include "hub/page_message.h"
#include "protocol/protocol.h"
#include "remote/remote_keys.h"
#include "remote/remote_pictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <malloc.h>

// Resources of a static library are registered by hand, outside any namespace.
static void InitHubResources()
{
    Q_INIT_RESOURCE(web);
    Q_INIT_RESOURCE(hub_icons);
}

namespace {

// Handed out by Judge as the limit for a request's body.
constexpr qsizetype kMaxBodyBytes = 4 * 1024;
constexpr int kMaxHoldMs = 10000;
constexpr char kCookieName[] = "kavelo_hub";
constexpr char kWebRoot[] = ":/hub/web/";
// The page may load scripts and styles and open connections at its own origin alone; images may
// also be data: URLs. No other page may put it in a frame.
constexpr char kContentSecurityPolicy[] =
    "default-src 'self'; connect-src 'self'; img-src 'self' data:; style-src 'self'; "
    "script-src 'self'; base-uri 'none'; frame-ancestors 'none'";
constexpr char kOpenTheLink[] = "Open the link that kavelo-hub printed when it started.";

enum Status : int {
    Ok = 200,
    SeeOther = 303,
    BadRequest = 400,
    Unauthorized = 401,
    Forbidden = 403,
    NotFound = 404,
    MethodNotAllowed = 405,
    Conflict = 409,
};
using namespace kavelo;
using hub::HttpAnswer;
using hub::HttpHeaders;
using hub::HttpRequest;

// Every answer carries the same guards; the page may load nothing from anywhere else.
HttpAnswer Reply(int status, const QByteArray& type, const QByteArray& body,
                 const HttpHeaders& extra = {})
{
    // nosniff holds the browser to the stated type, no-referrer keeps a token in the address out
    // of Referer headers, and no-store makes it ask again for pictures and status that change.
    HttpAnswer answer{status,
                      {{"Content-Type", type},
                       {"X-Content-Type-Options", "nosniff"},
                       {"Content-Security-Policy", kContentSecurityPolicy},
                       {"Referrer-Policy", "no-referrer"},
                       {"Cache-Control", "no-store"}},
                      body};
    answer.headers += extra;
    return answer;
}

HttpAnswer ReplyJson(int status, const QJsonObject& object, const HttpHeaders& extra = {})
{
    return Reply(status, "application/json", QJsonDocument(object).toJson(QJsonDocument::Compact),
                 extra);
}

HttpAnswer ReplyError(int status, const QString& message, const HttpHeaders& extra = {})
{
    return ReplyJson(status, QJsonObject{{QStringLiteral("error"), message}}, extra);
}

// The names go out as JSON values, so renaming one changes what pages and scripts see. Without a
// default case the compiler can warn about a state left out here; the empty string at the end
// covers values outside the enum.
QString StateName(HubModel::State state)
{
    switch (state) {
    case HubModel::State::Disconnected:
        return QStringLiteral("Disconnected");
    case HubModel::State::SwitchingOn:
        return QStringLiteral("SwitchingOn");
    case HubModel::State::Connecting:
        return QStringLiteral("Connecting");
    case HubModel::State::Connected:
        return QStringLiteral("Connected");
    case HubModel::State::Reconnecting:
        return QStringLiteral("Reconnecting");
    case HubModel::State::AuthenticationFailed:
        return QStringLiteral("AuthenticationFailed");
    }
    return QString();
}

// A number outside the table becomes JSON null, which also guards the index.
QJsonValue ModelName(int model)
{
    if (model < 0 || model >= remote::kModelCount)
        return QJsonValue::Null;
    return remote::ModelNames()[model];
}

// Just the digits are put in upper case, so 31 gives "0x1F" with a small x.
QString CodeText(quint32 code)
{
    return QStringLiteral("0x") + QString::number(code, 16).toUpper();
}

QByteArray Png(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The suffix is compared with its case, and an unknown one is sent as plain bytes. As Reply
// forbids sniffing, a new kind of page file needs an entry here before a browser will use it as a
// script or style.
QByteArray ContentType(const QString& name)
{
    static constexpr struct {
        QLatin1StringView suffix;
        const char* type;
    } kTypes[] = {
        {QLatin1StringView(".html"), "text/html; charset=utf-8"},
        {QLatin1StringView(".js"), "text/javascript; charset=utf-8"},
        {QLatin1StringView(".css"), "text/css; charset=utf-8"},
        {QLatin1StringView(".webmanifest"), "application/manifest+json"},
        {QLatin1StringView(".png"), "image/png"},
        {QLatin1StringView(".svg"), "image/svg+xml"},
        {QLatin1StringView(".json"), "application/json"},
    };
    for (const auto& entry : kTypes) {
        if (name.endsWith(entry.suffix))
            return entry.type;
    }
    return "application/octet-stream";
}

// Rewrites the PVR's blocks for the page. Each comes with an 8-byte header, the id and the pixel
// count as words, then 4 bytes a pixel; it goes out with a 4-byte header. A block with id 0x0123
// and 2 pixels shrinks from 16 bytes to 12: 23 01 02 00 and the 8 bytes of pixels.
void AppendBlocks(QByteArray& out, const QByteArray& pvrMessages)
{
    const char* p = pvrMessages.constData();
    qsizetype left = pvrMessages.size();
    while (left >= 8) {
        const quint32 id = GetWord(p);
        const quint32 count = GetWord(p + 4);
        // The cap on count comes first, so a wild value can't pass for a length. A payload cut
        // short ends the walk, because the next header can't be found: with 20 bytes left and a
        // count of 4, 16 bytes are needed and 12 are there. Blocks copied before that are kept.
        if (count > quint32(kPixelsPerBlock) || qsizetype(count) * 4 > left - 8)
            break;
        // OSD ids count up from 0, and the video range includes both its ends. A block outside the
        // two is left out, but the walk still steps over it below.
        const bool osd = id < quint32(kBlockCount);
        const bool video = id >= quint32(kFirstVideoBlockId) && id <= quint32(kLastVideoBlockId);
        if (osd || video) {
            // Two 16-bit values, low byte first. The block ids and kPixelsPerBlock must stay below
            // 65536 for this form.
            const char header[4] = {char(id & 0xFF), char(id >> 8), char(count & 0xFF),
                                    char(count >> 8)};
            out.append(header, 4);
            out.append(p + 8, qsizetype(count) * 4);
        }
        p += 8 + qsizetype(count) * 4;
        left -= 8 + qsizetype(count) * 4;
    }
}

} // namespace

namespace hub {

// The first byte tells the page what follows: 0x01 for changed blocks, 0x02 for a whole snapshot.
// Headers shrink on the way, so the input's size plus that byte is room enough.
QByteArray BlocksMessage(const QByteArray& pvrMessages)
{
    QByteArray out;
    out.reserve(1 + pvrMessages.size());
    out.append(char(0x01));
    AppendBlocks(out, pvrMessages);
    return out;
}

// Tag, 4 bytes of background colour, then the blocks in the same form as in BlocksMessage; hence
// the 5 in the reserve.
QByteArray SnapshotMessage(const HubModel::Snapshot& snapshot)
{
    QByteArray out;
    out.reserve(5 + snapshot.messages.size());
    out.append(char(0x02));
    char colour[4];
    kavelo::PutWord(colour, snapshot.backgroundColorRef);
    out.append(colour, 4);
    AppendBlocks(out, snapshot.messages);
    return out;
}

void KeepFreedMemoryForReuse()
{
    // Fixed values also end glibc's own adjustment of them.
    constexpr int kKeptBytes = 16 * 1024 * 1024;
    // Blocks below 16 MiB come from the heap instead of a mapping of their own, which would go
    // back to the system at every free.
    mallopt(M_MMAP_THRESHOLD, kKeptBytes);
    // The heap's free top is given back to the system only once it exceeds 16 MiB, so picture
    // buffers that come and go reuse the same pages.
    mallopt(M_TRIM_THRESHOLD, kKeptBytes);
}

// Takes the first IPv4 address, in the order given, of an interface that is up and not loopback.
// An interface with nothing but IPv6 addresses is passed over, and with no match at all the host
// name is the answer.
QString ReachableHost(const QList<InterfaceAddresses>& interfaces, const QString& hostName)
{
    for (const InterfaceAddresses& interface : interfaces) {
        if (!interface.up || interface.loopback)
            continue;
        for (const QHostAddress& address : interface.addresses) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
                return address.toString();
        }
    }
    return hostName;
}

} // namespace hub

namespace {

// One unmasked binary frame holding the whole message, as a server sends it.
QByteArray BinaryFrame(const QByteArray& message)
{
    // The length takes one of three forms: up to 125 in a single byte, up to 65535 as 126 and two
    // bytes, beyond that as 127 and eight bytes, high byte first. A message of 300 bytes gets 82
    // 7E 01 2C in front. The longest header is 10 bytes, which the reserve allows for.
    const quint64 length = quint64(message.size());
    QByteArray frame;
    frame.reserve(10 + message.size());
    frame.append(char(0x82)); // final frame, binary
    if (length < 126) {
        frame.append(char(length));
    } else if (length <= 0xFFFF) {
        frame.append(char(126));
        frame.append(char(length >> 8));
        frame.append(char(length & 0xFF));
    } else {
        frame.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((length >> shift) & 0xFF));
    }
    frame.append(message);
    return frame;
}

} // namespace

// One connected page. The signal handlers made in AcceptViewers keep a reference to it, so it
// lives behind a unique_ptr and must not be moved or copied; its socket has to be disconnected
// from the server before it is destroyed.
struct HubServer::Viewer {
    // Drop and Close release the socket from here and let it delete itself later, since they may
    // run while one of its own signals is being handled.
    std::unique_ptr<QWebSocket> socket;
    // The connection under the WebSocket, when it can be found: the pictures go to it as frames
    // built once for every viewer, which it queues without a copy of its own. QWebSocket copies
    // each message twice per viewer and writes the frame's header and its payload apart.
    QPointer<QTcpSocket> wire;
    // Pictures stopped because too much waits to be sent; a snapshot follows the catch-up.
    bool behind = false;
    // Held down by this page, with when: let go should the page go away first, or hold them
    // too long.
    QHash<quint32, qint64> heldCodes;
    // Kept apart from heldCodes because the model releases them differently: these with KeyUp, the
    // codes with ReleaseKey.
    QHash<quint8, qint64> heldVirtualKeys;
    // On the server's clock: the last thing that came from the page, and the last ping.
    qint64 lastHeard = 0;
    qint64 lastPing = 0;
};

HubServer::HubServer(HubModel& model, const Options& options, QObject* parent)
    : QObject(parent), model_(model), options_(options),
      door_(*this, hub::HttpDoor::Limits{}, this),
      websockets_(QStringLiteral("kavelo-hub"), QWebSocketServer::NonSecureMode)
{
    // The page's files and the icons are read from these resources, which a static library would
    // otherwise leave unregistered.
    InitHubResources();
    clock_.start();
    // A ping interval below a second must still be met: with 200 ms the check runs every 200 ms,
    // with 5000 ms once a second.
    watch_.setInterval(std::min(1000, options_.pingIntervalMs));
    connect(&watch_, &QTimer::timeout, this, &HubServer::CheckPages);
    connect(&websockets_, &QWebSocketServer::newConnection, this, &HubServer::AcceptViewers);
    // With nobody watching, the message is not even built. A page that comes later gets the whole
    // picture from Greet.
    connect(&model_, &HubModel::BlocksDrawn, this, [this](const QByteArray& messages) {
        if (!viewers_.empty())
            SendPicture(hub::BlocksMessage(messages));
    });
    connect(&model_, &HubModel::PictureReset, this, [this] {
        if (!viewers_.empty())
            SendPicture(hub::SnapshotMessage(model_.PictureSnapshot()));
    });
    // The encoded remote pictures go too, so the next request for one draws it afresh.
    connect(&model_, &HubModel::StatusChanged, this, [this] {
        remotePictures_.clear();
        SendText(StatusMessage());
    });
    connect(&model_, &HubModel::DirectModeChanged, this, [this](bool on) {
        SendText(QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("direct")},
                                           {QStringLiteral("on"), on}})
                     .toJson(QJsonDocument::Compact));
    });
    // Kept until it is closed, so that Greet can put it to pages that connect in the meantime.
    connect(&model_, &HubModel::QuestionAsked, this, [this](int id, const QString& text) {
        openQuestions_.insert(id, text);
        SendText(QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("question")},
                                           {QStringLiteral("id"), id},
                                           {QStringLiteral("text"), text}})
                     .toJson(QJsonDocument::Compact));
    });
    // Told to all pages, as any of them may be showing the question.
    connect(&model_, &HubModel::QuestionClosed, this, [this](int id) {
        openQuestions_.remove(id);
        SendText(
            QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("question-closed")},
                                      {QStringLiteral("id"), id}})
                .toJson(QJsonDocument::Compact));
    });
}

// Close still releases held keys through the model, so the model must outlive the server.
HubServer::~HubServer()
{
    Close();
}

// Stops new requests and the timer first, then says goodbye to each page. A second call finds no
// viewers and has nothing more to release.
void HubServer::Close()
{
    door_.Close();
    watch_.stop();
    // Empties the list before the walk, so that anything called from within the loop sees no
    // viewers.
    for (auto& viewer : std::exchange(viewers_, {})) {
        LetGoOfAll(*viewer);
        // From here the socket belongs to itself. Its signals to the server are cut, because their
        // handlers refer to a Viewer that goes away after the loop, and it is deleted once
        // disconnected.
        QWebSocket* socket = viewer->socket.release();
        socket->disconnect(this);
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("sharing stopped"));
        // A peer that never answers the close frame is cut off.
        QTimer::singleShot(5000, socket, &QWebSocket::abort);
    }
}

// Checks the token and the TLS files before opening the port, so a faulty setup leaves nothing
// listening.
bool HubServer::Listen(QString* error)
{
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    if (options_.token.isEmpty())
        return fail(QStringLiteral("no access token"));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (Tls()) {
        QFile certFile(options_.tlsCertFile);
        if (!certFile.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read the certificate %1: %2")
                            .arg(options_.tlsCertFile, certFile.errorString()));
        QFile keyFile(options_.tlsKeyFile);
        if (!keyFile.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read the key %1: %2")
                            .arg(options_.tlsKeyFile, keyFile.errorString()));
        // The whole chain is read, not just the first certificate, so that intermediate
        // certificates in the file reach the browser.
        const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll());
        if (chain.isEmpty())
            return fail(QStringLiteral("%1 holds no PEM certificate").arg(options_.tlsCertFile));
        const QByteArray keyPem = keyFile.readAll();
        // QSslKey must be told the algorithm, and a wrong guess yields a null key; so RSA is tried
        // first, then EC. No passphrase is given, which is why an encrypted key ends in the
        // message below.
        QSslKey key(keyPem, QSsl::Rsa);
        if (key.isNull())
            key = QSslKey(keyPem, QSsl::Ec);
        if (key.isNull())
            return fail(QStringLiteral("%1 holds no PEM private key (RSA or EC, not encrypted)")
                            .arg(options_.tlsKeyFile));
        configuration.setLocalCertificateChain(chain);
        configuration.setPrivateKey(key);
        // Browsers are not asked for a certificate of their own; the token decides who gets in.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    }
    QString why;
    QAbstractSocket::SocketError failure = QAbstractSocket::UnknownSocketError;
    if (!door_.Listen(options_.address, options_.port, Tls() ? &configuration : nullptr, &why,
                      &failure)) {
        return fail(failure == QAbstractSocket::AddressInUseError
                        ? QStringLiteral("%1 port %2 is already in use")
                              .arg(options_.address.toString())
                              .arg(options_.port)
                        : QStringLiteral("cannot listen on %1 port %2: %3")
                              .arg(options_.address.toString())
                              .arg(options_.port)
                              .arg(why));
    }
    // Read back from the door because the port asked for may be 0. Link uses this value.
    port_ = door_.Port();
    watch_.start();
    return true;
}

// The address to open in a browser, with the token in its query; Serve turns that token into a
// cookie on the first visit. Call it after Listen, which sets the port.
QUrl HubServer::Link() const
{
    QUrl url;
    url.setScheme(Tls() ? QStringLiteral("https") : QStringLiteral("http"));
    const QHostAddress& address = options_.address;
    if (address == QHostAddress::Any || address == QHostAddress::AnyIPv4 ||
        address == QHostAddress::AnyIPv6) {
        QList<hub::InterfaceAddresses> interfaces;
        for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
            hub::InterfaceAddresses entry;
            entry.up = interface.flags().testFlag(QNetworkInterface::IsUp);
            entry.loopback = interface.flags().testFlag(QNetworkInterface::IsLoopBack);
            for (const QNetworkAddressEntry& e : interface.addressEntries())
                entry.addresses.append(e.ip());
            interfaces.append(entry);
        }
        url.setHost(hub::ReachableHost(interfaces, QHostInfo::localHostName()));
    } else {
        url.setHost(address.toString());
    }
    url.setPort(port_);
    url.setPath(QStringLiteral("/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("token"), QString::fromUtf8(options_.token));
    url.setQuery(query);
    return url;
}

// The largest number of bytes waiting for any one page, and 0 when there are none.
qint64 HubServer::LargestViewerBacklog() const
{
    qint64 largest = 0;
    for (const auto& viewer : viewers_)
        largest = std::max(largest, viewer->socket->bytesToWrite());
    return largest;
}

bool HubServer::HasToken(const QByteArray& candidate) const
{
    // An empty token would let everyone in; the program never sets one.
    return !options_.token.isEmpty() && HubToken::SameToken(candidate, options_.token);
}

// Goes through a header such as "a=1; kavelo_hub=TOKEN" part by part. A browser may send several
// cookies of one name, so a wrong one doesn't end the search; one right value is enough.
bool HubServer::CookieHasToken(const QByteArray& cookieHeader) const
{
    bool found = false;
    for (const QByteArray& part : cookieHeader.split(';')) {
        const QByteArray item = part.trimmed();
        const qsizetype eq = item.indexOf('=');
        if (eq > 0 && item.left(eq) == kCookieName && HasToken(item.mid(eq + 1)))
            found = true;
    }
    return found;
}

// The token may come in the cookie, as a Bearer header or in the query; one right one is enough,
// even beside a wrong one. The 7 is the length of "Bearer " with its blank.
bool HubServer::ShowsToken(const HttpRequest& head) const
{
    const QByteArray authorization = head.Header("authorization");
    return CookieHasToken(head.Header("cookie")) ||
           (authorization.startsWith("Bearer ") && HasToken(authorization.mid(7).trimmed())) ||
           HasToken(QUrlQuery(head.url).queryItemValue(QStringLiteral("token")).toUtf8());
}

// Needs just the head, so it can run before a body is read. nullopt lets the request go on;
// otherwise the answer returned is sent in its place. The body limit is set on every path.
std::optional<HttpAnswer> HubServer::Judge(const HttpRequest& head, qsizetype* bodyLimit) const
{
    *bodyLimit = kMaxBodyBytes;
    // Scripts calling the API get the refusal as JSON, while a person at any other address gets a
    // short page saying where the link is.
    if (!ShowsToken(head)) {
        const HttpHeaders challenge = {{"WWW-Authenticate", "Bearer realm=\"kavelo-hub\""}};
        if (head.url.path().startsWith(QLatin1String("/api/"))) {
            return ReplyError(Status::Unauthorized,
                              QStringLiteral("the access token is missing or wrong. ") +
                                  QLatin1String(kOpenTheLink),
                              challenge);
        }
        return Reply(Status::Unauthorized, "text/html; charset=utf-8",
                     QByteArray("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>"
                                "kavelo-hub</title></head><body><p>") +
                         kOpenTheLink + "</p></body></html>\n",
                     challenge);
    }
    // The browser sends the cookie with whatever any page asks of the hub: a request that changes
    // something and shows only the cookie must come from the hub's own page.
    const QByteArray authorization = head.Header("authorization");
    // ShowsToken has already passed, so when neither the header nor the query holds the right
    // token, it was the cookie that did.
    const bool cookieOnly =
        !(authorization.startsWith("Bearer ") && HasToken(authorization.mid(7).trimmed())) &&
        !HasToken(QUrlQuery(head.url).queryItemValue(QStringLiteral("token")).toUtf8());
    // GET is let through because the paths that press keys or type text accept nothing but POST.
    if (cookieOnly && head.method != "GET") {
        const QByteArray origin = head.Header("origin");
        const QByteArray ownOrigin = (Tls() ? "https://" : "http://") + head.Header("host");
        const bool own = origin.isEmpty() ? head.Header("sec-fetch-site") == "same-origin"
                                          : origin.compare(ownOrigin, Qt::CaseInsensitive) == 0;
        if (!own)
            return ReplyError(Status::Forbidden,
                              QStringLiteral("only the hub's own page may do this with its "
                                             "cookie; scripts send the token as a Bearer header"));
    }
    return std::nullopt;
}

// Turns an unfit upgrade away with a plain HTTP answer while that is still possible. AcceptViewers
// asks ViewerRefusal again after the handshake, when a close frame is the only way to refuse.
std::optional<HttpAnswer> HubServer::JudgeUpgrade(const HttpRequest& head) const
{
    if (head.Header("upgrade").compare("websocket", Qt::CaseInsensitive) != 0)
        return ReplyError(Status::BadRequest, QStringLiteral("only WebSocket upgrades"));
    const QString refusal =
        ViewerRefusal(head.url, head.Header("host"), head.Header("origin"), head.Header("cookie"));
    if (!refusal.isEmpty())
        return ReplyError(Status::Forbidden, refusal);
    return std::nullopt;
}

// Gives an error raised outside this class the same JSON form and headers as the errors made here.
HttpAnswer HubServer::Refusal(int status, const QString& message) const
{
    return ReplyError(status, message);
}

// Takes over a connection that is to become a WebSocket.
void HubServer::Upgraded(QTcpSocket* socket)
{
    // A QPointer turns null when its socket is deleted; clearing those out here keeps the list
    // from growing with every past connection.
    wires_.erase(std::remove_if(wires_.begin(), wires_.end(),
                                [](const QPointer<QTcpSocket>& wire) { return !wire; }),
                 wires_.end());
    // Noted before the handshake starts, because QWebSocket doesn't give out the socket under it
    // and WireOf must find it in this list.
    wires_.push_back(socket);
    websockets_.handleConnection(socket);
}

// Relies on Judge having let the request through: apart from the token in the link, it checks no
// access itself. The order of the tests matters, as the page's own files come last and take what
// is left.
HttpAnswer HubServer::Serve(const HttpRequest& request)
{
    const QString path = request.url.path();
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    QUrlQuery query(request.url);

    // The first visit brings the token in the link: it becomes a cookie, and the address bar
    // loses it.
    if (query.hasQueryItem(QStringLiteral("token")) && get) {
        const QByteArray given = query.queryItemValue(QStringLiteral("token")).toUtf8();
        if (HasToken(given)) {
            // Other query items survive the redirect: "/?token=T&a=1" leads to "/?a=1".
            query.removeAllQueryItems(QStringLiteral("token"));
            QUrl location;
            location.setPath(path);
            if (!query.isEmpty())
                location.setQuery(query);
            // HttpOnly hides the token from scripts, SameSite=Strict keeps the cookie off requests
            // started by other sites, and Path=/ covers the API and the socket. With no expiry it
            // lasts as long as the browser's session.
            QByteArray cookie = QByteArray(kCookieName) + '=' + options_.token +
                                "; HttpOnly; SameSite=Strict; Path=/";
            // Added with TLS alone, as a browser would not send such a cookie back over plain
            // HTTP.
            if (Tls())
                cookie += "; Secure";
            return Reply(Status::SeeOther, "text/plain; charset=utf-8", QByteArray(),
                         {{"Location", location.toEncoded()}, {"Set-Cookie", cookie}});
        }
    }

    auto wrongMethod = [](const char* method) {
        return ReplyError(Status::MethodNotAllowed,
                          QStringLiteral("use %1 here").arg(QLatin1String(method)),
                          {{"Allow", method}});
    };
    if (path.startsWith(QLatin1String("/api/key/"))) {
        if (!post)
            return wrongMethod("POST");
        // 9 is the length of "/api/key/", so the rest of the path is the key's name.
        return ServeKey(request, path.mid(9));
    }
    if (path == QLatin1String("/api/text")) {
        if (!post)
            return wrongMethod("POST");
        return ServeText(request);
    }
    // A wrong method on a path that looks like ours gets 405 with an Allow header; on an unknown
    // path it falls through to the 404 at the end. HEAD counts as a wrong method too.
    if (!get && path != QLatin1String("/ws")) {
        if (path.startsWith(QLatin1String("/api/")) || path == QLatin1String("/") ||
            QFile::exists(QLatin1String(kWebRoot) + path.mid(1)))
            return wrongMethod("GET");
    }
    if (get && path == QLatin1String("/api/status")) {
        const HubModel::Status status = model_.CurrentStatus();
        // The byte counters go out as doubles, the number type of JSON here, exact up to 2^53.
        return ReplyJson(Status::Ok,
                         QJsonObject{{QStringLiteral("state"), StateName(status.state)},
                                     {QStringLiteral("text"), status.text},
                                     {QStringLiteral("profile"), status.profile},
                                     {QStringLiteral("model"), ModelName(status.remoteModel)},
                                     {QStringLiteral("reconnectIn"), status.reconnectSeconds},
                                     {QStringLiteral("bytesIn"), double(status.bytesIn)},
                                     {QStringLiteral("bytesOut"), double(status.bytesOut)}});
    }
    if (get && path == QLatin1String("/api/screenshot.png"))
        return Reply(Status::Ok, "image/png", Png(model_.Picture()));
    if (get && path == QLatin1String("/api/remote"))
        return ServeRemote();
    if (get && path == QLatin1String("/api/remote.png"))
        return ServeRemotePicture();
    if (get && (path == QLatin1String("/icon-256.png") || path == QLatin1String("/icon-128.png"))) {
        QFile icon(QStringLiteral(":/hub/icons/") + path.mid(1));
        if (icon.open(QIODevice::ReadOnly))
            return Reply(Status::Ok, "image/png", icon.readAll());
    }
    if (get && !path.startsWith(QLatin1String("/api/"))) {
        // The page's own files, each at the top level; "/" is the page.
        const QString name =
            path == QLatin1String("/") ? QStringLiteral("index.html") : path.mid(1);
        // A name with a slash or a leading dot is not looked up, so "/a/b" ends in the 404 below
        // and no path climbs out of the web root.
        if (!name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1Char('.')))
            return ServeFile(name);
    }
    return ReplyError(Status::NotFound, QStringLiteral("not found: %1").arg(path));
}

HttpAnswer HubServer::ServeFile(const QString& name)
{
    QFile file(QLatin1String(kWebRoot) + name);
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly))
        return ReplyError(Status::NotFound, QStringLiteral("not found: /%1").arg(name));
    return Reply(Status::Ok, ContentType(name), file.readAll());
}

// Presses a key for a script: a tap, or a hold of up to kMaxHoldMs. Everything that can be wrong
// with the request is checked before the press, so a bad one leaves no key down.
HttpAnswer HubServer::ServeKey(const HttpRequest& request, const QString& name)
{
    const HubModel::Status status = model_.CurrentStatus();
    // The same name may have different codes on different remotes, so it is looked up for the
    // current model; 0 means there is no such key.
    const quint32 code = hub::KeyCodeOf(name, status.remoteModel);
    if (code == 0) {
        return ReplyError(
            Status::NotFound,
            QStringLiteral("unknown key \"%1\" (the README lists the key names)").arg(name));
    }
    int holdMs = 0;
    const QUrlQuery query(request.url);
    if (query.hasQueryItem(QStringLiteral("hold"))) {
        bool ok = false;
        // Without "hold" it stays 0, which means a tap. "abc", -1 and 10001 are all refused.
        holdMs = query.queryItemValue(QStringLiteral("hold")).toInt(&ok);
        if (!ok || holdMs < 0 || holdMs > kMaxHoldMs) {
            return ReplyError(Status::BadRequest,
                              QStringLiteral("hold must be 0 to %1 milliseconds").arg(kMaxHoldMs));
        }
    }
    if (!model_.PressKey(code)) {
        return ReplyJson(Status::Conflict,
                         QJsonObject{{QStringLiteral("error"), QStringLiteral("not connected")},
                                     {QStringLiteral("state"), StateName(status.state)}});
    }
    // The answer goes out at once and doesn't wait for the hold to end. Having the server as its
    // context, the timer's call can't run after the server is gone.
    if (holdMs == 0)
        model_.ReleaseKey(code);
    else
        QTimer::singleShot(holdMs, this, [this, code] { model_.ReleaseKey(code); });
    return ReplyJson(Status::Ok, QJsonObject{{QStringLiteral("key"), CodeText(code)},
                                             {QStringLiteral("hold"), holdMs}});
}

HttpAnswer HubServer::ServeText(const HttpRequest& request)
{
    const QByteArray& body = request.body;
    // Stateless: a sequence cut off at the end is an error, not the start of more to come.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode returns a proxy, and the assignment to a QString is what does the decoding; hasError
    // means something only after it.
    const QString text = decoder.decode(body);
    if (body.isEmpty() || decoder.hasError())
        return ReplyError(Status::BadRequest,
                          QStringLiteral("the body must be UTF-8 text, not empty"));
    if (!model_.TypeText(text)) {
        return ReplyJson(
            Status::Conflict,
            QJsonObject{{QStringLiteral("error"), QStringLiteral("not connected")},
                        {QStringLiteral("state"), StateName(model_.CurrentStatus().state)}});
    }
    // Counts UTF-16 units, so a character such as an emoji counts as two.
    return ReplyJson(Status::Ok, QJsonObject{{QStringLiteral("typed"), text.size()}});
}

// Describes the remote for the page: the size of its picture and, for each key on it, the name,
// the code and the rectangle. The rectangles go by picture, while the codes go by the model
// itself.
HttpAnswer HubServer::ServeRemote()
{
    const int model = model_.CurrentStatus().remoteModel;
    const remote::RemoteModel picture = remote::PictureOf(model);
    if (picture == remote::RemoteModel::None)
        return ReplyError(Status::NotFound, QStringLiteral("the profile has no remote model"));
    QJsonArray keys;
    const auto& table = remote::Keys();
    for (size_t i = 0; i < table.size(); ++i) {
        // An empty rectangle means that the key is not on this picture.
        const remote::KeyRect& rect = table[i].rects[size_t(picture)];
        if (rect.IsEmpty())
            continue;
        // KeyNames and Keys are read with the same index, so the two must keep the same order. The
        // rectangles include both edges: x1 = 10 and x2 = 19 make a width of 10.
        keys.append(QJsonObject{{QStringLiteral("name"), hub::KeyNames()[qsizetype(i)]},
                                {QStringLiteral("code"), CodeText(remote::CodeOf(table[i], model))},
                                {QStringLiteral("x"), rect.x1},
                                {QStringLiteral("y"), rect.y1},
                                {QStringLiteral("w"), rect.x2 - rect.x1 + 1},
                                {QStringLiteral("h"), rect.y2 - rect.y1 + 1}});
    }
    const QSize size = remote::PictureSize(picture);
    return ReplyJson(Status::Ok,
                     QJsonObject{{QStringLiteral("model"), ModelName(model)},
                                 {QStringLiteral("picture"), QStringLiteral("/api/remote.png")},
                                 {QStringLiteral("width"), size.width()},
                                 {QStringLiteral("height"), size.height()},
                                 {QStringLiteral("keys"), keys}});
}

HttpAnswer HubServer::ServeRemotePicture()
{
    const int model = model_.CurrentStatus().remoteModel;
    const remote::RemoteModel picture = remote::PictureOf(model);
    if (picture == remote::RemoteModel::None)
        return ReplyError(Status::NotFound, QStringLiteral("the profile has no remote model"));
    // Each picture is drawn and encoded on the first request, then kept until the model's status
    // changes.
    auto it = remotePictures_.find(int(picture));
    if (it == remotePictures_.end())
        it = remotePictures_.insert(int(picture), Png(RemotePicture(picture)));
    return Reply(Status::Ok, "image/png", *it);
}

// Much the same as /api/status, but with a type the page can tell messages apart by, and without
// the byte counters.
QByteArray HubServer::StatusMessage() const
{
    const HubModel::Status status = model_.CurrentStatus();
    return QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("status")},
                                     {QStringLiteral("state"), StateName(status.state)},
                                     {QStringLiteral("text"), status.text},
                                     {QStringLiteral("reconnectIn"), status.reconnectSeconds},
                                     {QStringLiteral("profile"), status.profile},
                                     {QStringLiteral("model"), ModelName(status.remoteModel)}})
        .toJson(QJsonDocument::Compact);
}

// Finds the TCP socket under a WebSocket by its two ports and the peer's address. The state test
// passes over a closed connection whose port has come round again. With nullptr as the result,
// SendPicture goes through the QWebSocket.
QTcpSocket* HubServer::WireOf(const QWebSocket& socket) const
{
    for (QTcpSocket* candidate : wires_) {
        if (candidate && candidate->state() == QAbstractSocket::ConnectedState &&
            candidate->peerPort() == socket.peerPort() &&
            candidate->localPort() == socket.localPort() &&
            candidate->peerAddress() == socket.peerAddress())
            return candidate;
    }
    return nullptr;
}

void HubServer::AcceptViewers()
{
    while (websockets_.hasPendingConnections()) {
        std::unique_ptr<QWebSocket> socket(websockets_.nextPendingConnection());
        if (!socket)
            continue;
        const QNetworkRequest request = socket->request();
        // The same test as before the upgrade, this time on what the WebSocket itself read from
        // the handshake.
        const QString refusal =
            ViewerRefusal(socket->requestUrl(), request.rawHeader("Host"),
                          socket->origin().toUtf8(), request.rawHeader("Cookie"));
        if (!refusal.isEmpty()) {
            Refuse(socket.release(), refusal);
        } else {
            auto viewer = std::make_unique<Viewer>();
            viewer->socket = std::move(socket);
            // Stays valid when the unique_ptr moves into viewers_ and when that list grows, so the
            // handlers below can hold on to it.
            Viewer& v = *viewer;
            QWebSocket* ws = v.socket.get();
            v.wire = WireOf(*ws);
            // A peer that vanished without a word is found by the system too.
            if (v.wire)
                v.wire->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
            // Both start at the present time; left at 0, the next check could take a new page for
            // a silent one.
            v.lastHeard = v.lastPing = Now();
            connect(ws, &QWebSocket::pong, this, [this, &v] { v.lastHeard = Now(); });
            // Both limits are needed, since a message may arrive split into several frames.
            ws->setMaxAllowedIncomingMessageSize(quint64(hub::kMaxPageMessageBytes));
            ws->setMaxAllowedIncomingFrameSize(quint64(hub::kMaxPageMessageBytes));
            connect(ws, &QWebSocket::textMessageReceived, this,
                    [this, &v](const QString& text) { HandlePageText(v, text); });
            connect(ws, &QWebSocket::binaryMessageReceived, this, [ws] {
                ws->close(QWebSocketProtocol::CloseCodePolicyViolated,
                          QStringLiteral("binary messages are not understood"));
            });
            // A page whose queue is going down is alive, even when its answer to a ping waits
            // behind the pictures queued for it on a slow link. (What the system takes while
            // nothing is queued says nothing: it takes a few KiB for any peer.)
            connect(ws, &QWebSocket::bytesWritten, this, [this, &v] {
                if (v.socket->bytesToWrite() > 0)
                    v.lastHeard = Now();
                // Progress in sending is the moment to see whether a page that fell behind can
                // have pictures again.
                CheckCaughtUp(v);
            });
            // Queued: a socket may fail while the viewers are being walked.
            connect(
                ws, &QWebSocket::disconnected, this, [this, ws] { Drop(ws); },
                Qt::QueuedConnection);
            viewers_.push_back(std::move(viewer));
            Greet(v);
        }
    }
}

// An empty string means the viewer is welcome. The token may come in the cookie or the query; a
// Bearer header is not looked at here.
QString HubServer::ViewerRefusal(const QUrl& url, const QByteArray& host, const QByteArray& origin,
                                 const QByteArray& cookie) const
{
    // What the browser saw as this hub's origin: the scheme and the Host it asked for.
    const QByteArray ownOrigin = (Tls() ? "https://" : "http://") + host;
    if (url.path() != QLatin1String("/ws"))
        return QStringLiteral("no such socket");
    if (!CookieHasToken(cookie) &&
        !HasToken(QUrlQuery(url).queryItemValue(QStringLiteral("token")).toUtf8()))
        return QStringLiteral("the access token is missing or wrong");
    // Browsers let any page open a WebSocket to any host, so the origin must match even with the
    // right token. A client that sends no Origin is refused as well.
    if (host.isEmpty() || origin.compare(ownOrigin, Qt::CaseInsensitive) != 0)
        return QStringLiteral("foreign origin");
    return QString();
}

// Takes over the socket. As a child of the server it goes at the latest with the server, and
// sooner when the connection ends.
void HubServer::Refuse(QWebSocket* socket, const QString& reason)
{
    // Nothing but the close frame goes to a refused socket.
    socket->setParent(this);
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
    // A peer that never answers the close frame is cut off.
    QTimer::singleShot(5000, socket, &QWebSocket::abort);
}

// Brings a new page up to date, since afterwards it hears of changes only: status, direct mode,
// the open questions, then the whole picture last as the largest part.
void HubServer::Greet(Viewer& viewer)
{
    QWebSocket* ws = viewer.socket.get();
    ws->sendTextMessage(QString::fromUtf8(StatusMessage()));
    ws->sendTextMessage(QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("direct")},
                                  {QStringLiteral("on"), model_.DirectModeOn()}})
            .toJson(QJsonDocument::Compact)));
    for (auto it = openQuestions_.cbegin(); it != openQuestions_.cend(); ++it) {
        ws->sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("question")},
                                      {QStringLiteral("id"), it.key()},
                                      {QStringLiteral("text"), it.value()}})
                .toJson(QJsonDocument::Compact)));
    }
    ws->sendBinaryMessage(hub::SnapshotMessage(model_.PictureSnapshot()));
}

// Sends one picture message to the pages that keep up.
void HubServer::SendPicture(const QByteArray& message)
{
    // Built when the first viewer with a wire needs it, then shared by the rest.
    QByteArray frame;
    for (const auto& viewer : viewers_) {
        if (viewer->behind)
            continue;
        // Tested before the write, so one message may take the queue past the limit; the next one
        // then marks the page as behind. What it misses is not stored, as CheckCaughtUp sends a
        // fresh snapshot.
        if (viewer->socket->bytesToWrite() > options_.viewerBacklogLimit) {
            viewer->behind = true;
            continue;
        }
        // Writing beneath the QWebSocket works because a complete frame goes out in one write,
        // between the frames the QWebSocket writes itself.
        if (viewer->wire && viewer->socket->state() == QAbstractSocket::ConnectedState) {
            if (frame.isEmpty())
                frame = BinaryFrame(message);
            viewer->wire->write(frame);
            // Into the system's buffer now rather than on the next pass of the event loop.
            viewer->wire->flush();
        } else {
            viewer->socket->sendBinaryMessage(message);
            viewer->socket->flush();
        }
    }
}

// Goes to pages that are behind as well; it is pictures alone that are held back.
void HubServer::SendText(const QByteArray& message)
{
    const QString text = QString::fromUtf8(message);
    for (const auto& viewer : viewers_)
        viewer->socket->sendTextMessage(text);
}

// Pictures start again at a quarter of the limit, so a slow page doesn't flip between the two
// states with every block. With a limit of 4000 bytes they stop above 4000 and return at 1000 or
// less.
void HubServer::CheckCaughtUp(Viewer& viewer)
{
    if (viewer.behind && viewer.socket->bytesToWrite() <= options_.viewerBacklogLimit / 4) {
        // Cleared before the send, so that a bytesWritten signal raised by it can't lead to a
        // second snapshot.
        viewer.behind = false;
        viewer.socket->sendBinaryMessage(hub::SnapshotMessage(model_.PictureSnapshot()));
    }
}

// Any text shows that the page is alive, even one that can't be parsed; that one closes the socket
// with the code and reason from the parser.
void HubServer::HandlePageText(Viewer& viewer, const QString& text)
{
    viewer.lastHeard = Now();
    const hub::PageMessageResult result = hub::ParsePageMessage(text.toUtf8());
    if (!result.ok) {
        viewer.socket->close(QWebSocketProtocol::CloseCode(result.closeCode), result.error);
        return;
    }
    const hub::PageMessage& m = result.message;
    switch (m.type) {
    case hub::PageMessage::Type::Press:
        // The code must belong to the current remote, and the model must take the press, before
        // the key counts as held. A repeated press keeps the first time, so it doesn't extend the
        // longest hold.
        if (hub::IsRemoteCode(m.code, model_.CurrentStatus().remoteModel) &&
            model_.PressKey(m.code) && !viewer.heldCodes.contains(m.code))
            viewer.heldCodes.insert(m.code, Now());
        break;
    case hub::PageMessage::Type::Release:
        // Releases a code only if this page holds it, so a stray or late release from one page
        // doesn't let go of another's key.
        if (viewer.heldCodes.remove(m.code))
            model_.ReleaseKey(m.code);
        break;
    case hub::PageMessage::Type::KeyDown:
        // Key repeat sends many of these. Each goes to the model, but the time of the first one
        // stays and the longest hold is counted from it.
        if (!viewer.heldVirtualKeys.contains(m.virtualKey))
            viewer.heldVirtualKeys.insert(m.virtualKey, Now());
        model_.KeyDown(m.virtualKey, m.text, m.modifiers);
        break;
    case hub::PageMessage::Type::KeyUp:
        // Unlike Release, this is passed on even when nothing was noted, for instance after
        // CheckPages has already let the key go.
        viewer.heldVirtualKeys.remove(m.virtualKey);
        model_.KeyUp(m.virtualKey, m.modifiers);
        break;
    case hub::PageMessage::Type::Text:
        model_.TypeText(m.text);
        break;
    case hub::PageMessage::Type::Paste:
        model_.PasteText(m.text);
        break;
    case hub::PageMessage::Type::Answer:
        model_.AnswerQuestion(m.id, m.yes);
        break;
    }
}

// Finds the viewer by comparing pointers and doesn't touch the socket before a match, so a queued
// call that arrives after the viewer has gone does nothing.
void HubServer::Drop(QWebSocket* socket)
{
    for (auto it = viewers_.begin(); it != viewers_.end(); ++it) {
        if ((*it)->socket.get() == socket) {
            // First of all, because the handlers refer to the Viewer that is erased below.
            socket->disconnect(this);
            LetGoOfAll(**it);
            (*it)->socket.release()->deleteLater();
            // erase invalidates the iterator, so the loop must end here.
            viewers_.erase(it);
            return;
        }
    }
}

// Clears both lists afterwards, so calling it again releases nothing twice. The keyboard keys go
// up with no modifiers, as the page can't be asked any more.
void HubServer::LetGoOfAll(Viewer& viewer)
{
    for (auto it = viewer.heldCodes.cbegin(); it != viewer.heldCodes.cend(); ++it)
        model_.ReleaseKey(it.key());
    for (auto it = viewer.heldVirtualKeys.cbegin(); it != viewer.heldVirtualKeys.cend(); ++it)
        model_.KeyUp(it.key(), Qt::NoModifier);
    viewer.heldCodes.clear();
    viewer.heldVirtualKeys.clear();
}

// Run by the watch timer. It finds the pages that have gone silent, ends holds that last too long
// and sends the pings whose answers keep lastHeard fresh.
void HubServer::CheckPages()
{
    const qint64 now = Now();
    // Collected here and dropped after the walk, since Drop erases from the list being walked.
    std::vector<QWebSocket*> silent;
    for (const auto& viewer : viewers_) {
        Viewer& v = *viewer;
        if (now - v.lastHeard >= options_.silentPageMs) {
            silent.push_back(v.socket.get());
            continue;
        }
        for (auto it = v.heldCodes.begin(); it != v.heldCodes.end();) {
            if (now - it.value() < options_.longestHoldMs) {
                ++it;
                continue;
            }
            // Copied before the erase, which makes the iterator's key unusable. erase returns the
            // next entry, so the loop doesn't step on by itself.
            const quint32 code = it.key();
            it = v.heldCodes.erase(it);
            model_.ReleaseKey(code);
            // Tells the page that its key is up although it sent no release.
            v.socket->sendTextMessage(QString::fromUtf8(
                QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("let-go")},
                                          {QStringLiteral("code"), CodeText(code)}})
                    .toJson(QJsonDocument::Compact)));
        }
        for (auto it = v.heldVirtualKeys.begin(); it != v.heldVirtualKeys.end();) {
            if (now - it.value() < options_.longestHoldMs) {
                ++it;
                continue;
            }
            // The same for keyboard keys, which the page knows by "vk" instead of "code".
            const quint8 virtualKey = it.key();
            it = v.heldVirtualKeys.erase(it);
            model_.KeyUp(virtualKey, Qt::NoModifier);
            v.socket->sendTextMessage(QString::fromUtf8(
                QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("let-go")},
                                          {QStringLiteral("vk"), int(virtualKey)}})
                    .toJson(QJsonDocument::Compact)));
        }
        // The timer may run more often than pings are due, so each viewer's last ping is timed on
        // its own.
        if (now - v.lastPing >= options_.pingIntervalMs) {
            v.lastPing = now;
            v.socket->ping();
        }
    }
    // What a silent page held goes up before its socket goes.
    for (QWebSocket* socket : silent) {
        Drop(socket);
        // Still a valid pointer: Drop left the deletion to the event loop. abort is used because a
        // page that has stopped answering would not answer a close frame either.
        socket->abort();
    }
}
