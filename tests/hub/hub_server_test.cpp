/*
 * Drives a HubServer through real local HTTP and WebSocket connections and checks what comes back
 * and what reaches the model behind it. FakeModel stands behind the server: tests set its public
 * fields, emit its signals by hand, and read the calls it recorded as strings. Http sends one
 * request and waits for the reply, while Viewer collects what a WebSocket page receives.
 * HubServerTest ties these together on a port the system picks, and its tests wait for a viewer's
 * first picture before sending to it or emitting changes. The plain TEST cases check key names,
 * the choice of link host, and TLS with a server of their own.
 */
#include "hub/hub_server.h"
#include "hub/key_names.h"
#include "remote/remote_keys.h"
#include "wait_until.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QWebSocket>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The one secret of these tests. AccessNeedsTheToken searches every reply body for it, so it must
// not be a word that a page could contain by chance.
const QByteArray kToken = "Tok3n-for-the-tests_x9";

// Input calls other than typed text go into one list, so a test can compare the order across
// presses, releases, key events and answers. Nothing here emits a signal: a test that changes
// status or snapshot has to emit one itself if the server should hear of it.
class FakeModel : public HubModel {
public:
    FakeModel()
    {
        status.state = State::Connected;
        status.text = QStringLiteral("Connected");
        status.profile = QStringLiteral("Living room");
        status.remoteModel = remote::kModelTms;
        status.bytesIn = 123456;
        status.bytesOut = 789;
        picture = QImage(720, 576, QImage::Format_RGB32);
        picture.fill(QColor(10, 20, 30));
        // A single odd pixel away from the centre lets the screenshot comparison notice a flipped
        // or shifted picture, which a plain fill would let through.
        picture.setPixel(5, 7, qRgb(200, 100, 50));
    }

    Status CurrentStatus() const override { return status; }
    const QImage& Picture() const override { return picture; }
    Snapshot PictureSnapshot() const override { return snapshot; }
    bool PressKey(quint32 code) override
    {
        // Only PressKey and TypeText depend on the state. ReleaseKey records in any state, so a
        // release is seen even after the connection is gone.
        if (status.state != State::Connected)
            return false;
        // Base 16 without a prefix and in lower case: code 0x1001C is recorded as "press 1001c".
        keys.append(QStringLiteral("press %1").arg(code, 0, 16));
        return true;
    }
    void ReleaseKey(quint32 code) override
    {
        keys.append(QStringLiteral("release %1").arg(code, 0, 16));
    }
    void KeyDown(quint8 vk, const QString& text, Qt::KeyboardModifiers) override
    {
        // Empty text leaves a trailing blank, so vk 40 without text is recorded as "down 40 ", and
        // expected lists must keep that blank. The modifiers are not recorded.
        keys.append(QStringLiteral("down %1 %2").arg(vk).arg(text));
    }
    void KeyUp(quint8 vk, Qt::KeyboardModifiers) override
    {
        keys.append(QStringLiteral("up %1").arg(vk));
    }
    bool TypeText(const QString& text) override
    {
        if (status.state != State::Connected)
            return false;
        typed.append(text);
        return true;
    }
    bool PasteText(const QString& text) override { return TypeText(text); }
    bool DirectModeOn() const override { return false; }
    void AnswerQuestion(int id, bool yes) override
    {
        // The bool is written as a number: id 3 answered with yes becomes "answer 3 1".
        keys.append(QStringLiteral("answer %1 %2").arg(id).arg(yes));
    }

    Status status;
    QImage picture;
    Snapshot snapshot;
    QStringList keys;
    QStringList typed;
};

// The raw reply belongs to the manager inside the Http that sent it, so Header() may be called
// only while that Http exists. Status and body are copies and stay valid.
struct Reply {
    int status = 0;
    QByteArray body;
    QNetworkReply* raw = nullptr;
    QByteArray Header(const char* name) const { return raw->rawHeader(name); }
    // A body that is not a JSON object gives an empty object, so a lookup then yields a default
    // value and the expectation fails instead of crashing.
    QJsonObject Json() const { return QJsonDocument::fromJson(body).object(); }
};

// One QNetworkAccessManager per request: its cookie jar never carries over.
class Http {
public:
    // Replies must outlive Send, because Reply::Header reads them afterwards.
    explicit Http(const QString& base) : base_(base) { manager_.setAutoDeleteReplies(false); }

    Reply Send(const QByteArray& method, const QString& path,
               const QList<QPair<QByteArray, QByteArray>>& headers = {},
               const QByteArray& body = QByteArray())
    {
        QNetworkRequest request(QUrl(base_ + path));
        // Redirects are not followed, so a test can look at the redirect itself, with its Location
        // and Set-Cookie.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        if (sslConfiguration_)
            request.setSslConfiguration(*sslConfiguration_);
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        // The upload is read while the request runs, so the buffer is on the heap and owned by the
        // manager instead of ending with a scope.
        QBuffer* data = new QBuffer(&manager_);
        data->setData(body);
        QNetworkReply* raw = manager_.sendCustomRequest(request, method, data);
        raw->setParent(&manager_);
        // Client and server share this thread, so the wait has to let events run or neither side
        // would advance. It is an EXPECT because the ASSERT macros return without a value and
        // cannot be used in a function that returns a Reply.
        EXPECT_TRUE(WaitUntil([raw] { return raw->isFinished(); }, 20000)) << qPrintable(path);
        Reply reply;
        reply.raw = raw;
        // Without any HTTP response the attribute is an invalid QVariant and the status becomes 0.
        // The test of Close() relies on this to recognise a refused connection.
        reply.status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply.body = raw->readAll();
        return reply;
    }
    void Trust(const QSslConfiguration& configuration) { sslConfiguration_ = configuration; }

private:
    QString base_;
    // Serves every Send of this object and is the parent of its buffers and replies, which pile up
    // until the Http is destroyed.
    QNetworkAccessManager manager_;
    // Empty for plain HTTP. Trust() has to be called before the Send that needs it.
    std::optional<QSslConfiguration> sslConfiguration_;
};

// A WebSocket client that keeps every message it gets; safe to read from another thread.
class Viewer : public QObject {
public:
    // The socket is a child so that it moves along to another thread.
    explicit Viewer(const QString& origin) : socket(origin, QWebSocketProtocol::VersionLatest, this)
    {
        // With this as the context object, the handlers run in the thread the Viewer lives in. The
        // lock covers text and order together, so another thread never sees one without the other.
        connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
            QMutexLocker lock(&mutex);
            texts.append(text);
            order.append('t');
        });
        connect(&socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& m) {
            QMutexLocker lock(&mutex);
            binaries.append(m);
            // The first byte of a binary message is its type: 1 for changed blocks, 2 for a whole
            // picture. An empty message is noted as '?', since reading its first byte would be out
            // of range.
            order.append(m.isEmpty() ? '?' : m[0]);
        });
        connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
            QMutexLocker lock(&mutex);
            errors += socket.errorString();
        });
        // Also fires when the handshake is refused, so Closed() covers both a page that was never
        // let in and one that was closed later.
        connect(&socket, &QWebSocket::disconnected, this, [this] {
            QMutexLocker lock(&mutex);
            closed = true;
            closeCode = socket.closeCode();
            closeReason = socket.closeReason();
        });
    }
    // Returns before the connection is up, and must be called in the Viewer's own thread. It makes
    // plain ws URLs only; the TLS test opens the socket itself.
    void Open(quint16 port, const QByteArray& cookie)
    {
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)));
        // An empty cookie sends no Cookie header at all, which is different from sending an empty
        // one.
        if (!cookie.isEmpty())
            request.setRawHeader("Cookie", cookie);
        socket.open(request);
    }
    // Returns a copy taken under the lock, so the caller can go on reading it while messages
    // arrive in another thread.
    QByteArray Order()
    {
        QMutexLocker lock(&mutex);
        return order;
    }
    QList<QByteArray> Binaries()
    {
        QMutexLocker lock(&mutex);
        return binaries;
    }
    bool Closed()
    {
        QMutexLocker lock(&mutex);
        return closed;
    }

    // Both a member and a child: it is destroyed as a member, which takes it off the parent's list
    // before QObject deletes the remaining children, so it is not deleted twice.
    QWebSocket socket;
    QMutex mutex;
    QStringList texts;
    QList<QByteArray> binaries;
    QByteArray order; // 't' for text, else the type byte of each binary message
    bool closed = false;
    int closeCode = 0;
    QString closeReason;
    QString errors;
};

// Lowest byte first, whatever the byte order of the machine: Word(2000) is d0 07 00 00.
QByteArray Word(quint32 w)
{
    const char bytes[4] = {char(w), char(w >> 8), char(w >> 16), char(w >> 24)};
    return QByteArray(bytes, 4);
}

// One block message in the PVR's form, every pixel word the same.
QByteArray PvrBlock(quint32 id, quint32 count, quint32 pixel)
{
    // Id and count take a full word each here, so a block is 8 + 4 * count bytes. The hub's own
    // message packs both into one word and needs 4 + 4 * count.
    QByteArray m = Word(id) + Word(count);
    for (quint32 i = 0; i < count; ++i)
        m += Word(pixel);
    return m;
}

// Another cookie comes first, so the server has to find its own by name and cannot just take the
// start of the header.
QByteArray CookieHeader()
{
    return "theme=dark; kavelo_hub=" + kToken;
}

// SetUp starts a server with default options. A test that needs other options calls Start again,
// which replaces server, origin and http; viewers and addresses obtained before that belong to the
// old server.
class HubServerTest : public ::testing::Test {
protected:
    void SetUp() override { Start({}); }

    void Start(HubServer::Options options)
    {
        // Port 0 lets the system choose a free port, so parallel runs do not collide. The real
        // number is known only after Listen, through Port().
        options.port = 0;
        options.token = kToken;
        server = std::make_unique<HubServer>(model, options);
        QString error;
        ASSERT_TRUE(server->Listen(&error)) << qPrintable(error);
        origin = QStringLiteral("http://127.0.0.1:%1").arg(server->Port());
        http = std::make_unique<Http>(origin);
    }

    // Returns at once, with the handshake still to come; the caller waits for a picture or for
    // Closed(). An empty viewerOrigin means the server's own origin, not a missing one.
    std::unique_ptr<Viewer> Connect(const QByteArray& cookie = CookieHeader(),
                                    const QString& viewerOrigin = QString())
    {
        auto viewer = std::make_unique<Viewer>(viewerOrigin.isEmpty() ? origin : viewerOrigin);
        viewer->Open(server->Port(), cookie);
        return viewer;
    }

    // Declared before the server, so it is destroyed after it; the server may still release keys
    // on the model while it shuts down.
    FakeModel model;
    std::unique_ptr<HubServer> server;
    std::unique_ptr<Http> http;
    QString origin;
};

TEST_F(HubServerTest, AccessNeedsTheToken)
{
    const QByteArray bearer = "Bearer " + kToken;
    struct Case {
        const char* what;
        QByteArray method;
        QString path;
        QList<QPair<QByteArray, QByteArray>> headers;
        int status;
    };
    // The token with one character more and with one less catches a comparison that checks only a
    // prefix. The 404 rows carry a valid cookie, because without one even an unknown path would
    // not get past 401.
    const QList<Case> cases = {
        {"no token", "GET", "/", {}, 401},
        {"no token, api", "GET", "/api/status", {}, 401},
        {"wrong cookie", "GET", "/", {{"Cookie", "kavelo_hub=nope"}}, 401},
        {"token with more after it", "GET", "/api/status", {{"Authorization", bearer + "x"}}, 401},
        {"token cut short", "GET", "/api/status", {{"Authorization", bearer.chopped(1)}}, 401},
        {"wrong link token", "GET", "/?token=nope", {}, 401},
        {"key without token", "POST", "/api/key/ok", {}, 401},
        {"cookie", "GET", "/api/status", {{"Cookie", CookieHeader()}}, 200},
        {"bearer", "GET", "/api/status", {{"Authorization", bearer}}, 200},
        {"page by cookie", "GET", "/", {{"Cookie", CookieHeader()}}, 200},
        {"page file", "GET", "/hub.js", {{"Cookie", CookieHeader()}}, 200},
        {"icon", "GET", "/icon-128.png", {{"Cookie", CookieHeader()}}, 200},
        {"not a route", "GET", "/etc/passwd", {{"Cookie", CookieHeader()}}, 404},
        {"not a page file", "GET", "/nothing.js", {{"Cookie", CookieHeader()}}, 404},
    };
    for (const Case& c : cases) {
        const Reply reply = http->Send(c.method, c.path, c.headers);
        EXPECT_EQ(reply.status, c.status) << c.what;
        // Holds for refusals and for the page alike: no reply body may echo the token.
        EXPECT_FALSE(reply.body.contains(kToken)) << c.what;
        EXPECT_EQ(reply.Header("X-Content-Type-Options"), "nosniff") << c.what;
        if (c.status == 401) {
            EXPECT_TRUE(reply.body.contains("Open the link that kavelo-hub printed")) << c.what;
        }
    }

    // The policy allows the page's own files and no inline code, so a script or style written
    // straight into the HTML would be blocked by the browser.
    const Reply page = http->Send("GET", "/", {{"Cookie", CookieHeader()}});
    EXPECT_TRUE(page.Header("Content-Type").startsWith("text/html"));
    const QByteArray csp = page.Header("Content-Security-Policy");
    EXPECT_TRUE(csp.contains("default-src 'self'")) << csp.constData();
    EXPECT_FALSE(csp.contains("unsafe-inline"));
}

TEST_F(HubServerTest, TheLinkBecomesACookieAndLeavesTheAddress)
{
    EXPECT_EQ(server->Link().toString(),
              QStringLiteral("http://127.0.0.1:%1/?token=").arg(server->Port()) + kToken);

    // The token is the second parameter here, which shows that only it is cut out:
    // /?lang=en&token=... leads to /?lang=en.
    const Reply reply = http->Send("GET", "/?lang=en&token=" + kToken);
    EXPECT_TRUE(reply.status == 302 || reply.status == 303) << reply.status;
    EXPECT_EQ(reply.Header("Location"), "/?lang=en");
    const QByteArray cookie = reply.Header("Set-Cookie");
    EXPECT_TRUE(cookie.startsWith("kavelo_hub=" + kToken + ";")) << cookie.constData();
    for (const char* attribute : {"HttpOnly", "SameSite=Strict", "Path=/"})
        EXPECT_TRUE(cookie.contains(attribute)) << attribute;
    // This server speaks plain HTTP, and browsers do not send a Secure cookie back over that. The
    // TLS test expects the opposite.
    EXPECT_FALSE(cookie.contains("Secure"));
}

TEST_F(HubServerTest, ScriptInterface)
{
    const QList<QPair<QByteArray, QByteArray>> auth = {{"Authorization", "Bearer " + kToken}};

    const QJsonObject status = http->Send("GET", "/api/status", auth).Json();
    EXPECT_EQ(status.value("state").toString(), "Connected");
    EXPECT_EQ(status.value("profile").toString(), "Living room");
    EXPECT_EQ(status.value("model").toString(), "TMS");
    EXPECT_EQ(status.value("reconnectIn").toInt(), -1);
    EXPECT_EQ(status.value("bytesIn").toInteger(), 123456);
    EXPECT_EQ(status.value("bytesOut").toInteger(), 789);

    const Reply shot = http->Send("GET", "/api/screenshot.png", auth);
    EXPECT_EQ(shot.Header("Content-Type"), "image/png");
    // The PNG decoder may choose another pixel format, and images whose formats differ do not
    // compare equal, hence the conversion to the format of the model's picture.
    EXPECT_EQ(QImage::fromData(shot.body, "PNG").convertToFormat(QImage::Format_RGB32),
              model.picture);

    const QJsonObject remoteJson = http->Send("GET", "/api/remote", auth).Json();
    EXPECT_EQ(remoteJson.value("width").toInt(), 201);
    const QImage remotePicture =
        QImage::fromData(http->Send("GET", "/api/remote.png", auth).body, "PNG");
    EXPECT_EQ(remotePicture.size(), QSize(201, 800));

    struct Case {
        QByteArray method;
        QString path;
        QByteArray body;
        int status;
        QStringList keys; // what reached the model
    };
    // Names and hex codes are accepted in any letter case, and a refused request must leave the
    // model's key list empty. Of the two bad texts, one has bytes that never occur in UTF-8 and
    // the other stops two bytes into a three-byte character.
    const QList<Case> cases = {
        {"POST", "/api/key/menu", {}, 200, {"press 1001c", "release 1001c"}},
        {"POST", "/api/key/OK", {}, 200, {"press 1001e", "release 1001e"}},
        {"POST", "/api/key/0x1001C", {}, 200, {"press 1001c", "release 1001c"}},
        {"POST", "/api/key/7", {}, 200, {"press 10007", "release 10007"}},
        {"POST", "/api/key/nosuchkey", {}, 404, {}},
        {"POST", "/api/key/0x12345", {}, 404, {}},
        {"POST", "/api/key/menu?hold=99999", {}, 400, {}},
        {"GET", "/api/key/menu", {}, 405, {}},
        {"POST", "/api/text", QByteArray(4097, 'a'), 413, {}},
        {"POST", "/api/text", "\xff\xfe bad", 400, {}},
        {"POST", "/api/text", "cut \xe2\x82", 400, {}},
    };
    for (const Case& c : cases) {
        model.keys.clear();
        const Reply reply = http->Send(c.method, c.path, auth, c.body);
        EXPECT_EQ(reply.status, c.status) << qPrintable(c.path);
        // Read right after the reply, so a press without a hold must have had its release by then
        // too.
        EXPECT_EQ(model.keys, c.keys) << qPrintable(c.path);
        if (c.status != 200) {
            EXPECT_FALSE(reply.Json().value("error").toString().isEmpty()) << qPrintable(c.path);
        }
    }

    EXPECT_EQ(http->Send("POST", "/api/text", auth, "h\xc3\xa9llo").status, 200);
    // The list has exactly one entry, which also shows that none of the refused texts above was
    // typed.
    EXPECT_EQ(model.typed, QStringList{QString::fromUtf8("h\xc3\xa9llo")});

    // Held: the press goes at once, the release when the time is up.
    model.keys.clear();
    // The reply has to come while the key is still down. The hold must stay long enough for the
    // next check to run before the release is recorded.
    EXPECT_EQ(http->Send("POST", "/api/key/right?hold=3000", auth).status, 200);
    EXPECT_EQ(model.keys, QStringList{"press 10015"});
    EXPECT_TRUE(WaitUntil([this] { return model.keys.size() == 2; }, 15000));
    EXPECT_EQ(model.keys.value(1), "release 10015");

    // Changed without emitting StatusChanged, so the refusal has to come from asking the model
    // when the request arrives, not from a state the server heard of earlier.
    model.status.state = HubModel::State::Reconnecting;
    model.keys.clear();
    for (const QString& path : {QStringLiteral("/api/key/ok"), QStringLiteral("/api/text")}) {
        const Reply refused = http->Send("POST", path, auth, "x");
        EXPECT_EQ(refused.status, 409) << qPrintable(path);
        EXPECT_EQ(refused.Json().value("state").toString(), "Reconnecting");
    }
    EXPECT_TRUE(model.keys.isEmpty());
}

// The browser sends the cookie whichever page asks: what changes something by the cookie alone
// must come from the hub's own page. Scripts, with the token in a header, may come from anywhere.
TEST_F(HubServerTest, TheCookieChangesNothingForOtherPages)
{
    const QByteArray own = "http://127.0.0.1:" + QByteArray::number(server->Port());
    struct Case {
        const char* what;
        QList<QPair<QByteArray, QByteArray>> headers;
        int status;
    };
    // The port counts as part of the origin: port 9 on the same host is refused although browsers
    // treat it as the same site, where SameSite=Strict would still send the cookie. With the
    // cookie alone and neither Origin nor Sec-Fetch-Site, the answer is also 403.
    const QList<Case> cases = {
        {"own page", {{"Cookie", CookieHeader()}, {"Origin", own}}, 200},
        {"own page, fetch metadata only",
         {{"Cookie", CookieHeader()}, {"Sec-Fetch-Site", "same-origin"}},
         200},
        {"another port of this machine",
         {{"Cookie", CookieHeader()}, {"Origin", "http://127.0.0.1:9"}},
         403},
        {"another site", {{"Cookie", CookieHeader()}, {"Origin", "https://evil.example"}}, 403},
        {"opaque origin", {{"Cookie", CookieHeader()}, {"Origin", "null"}}, 403},
        {"cross-site fetch", {{"Cookie", CookieHeader()}, {"Sec-Fetch-Site", "cross-site"}}, 403},
        {"form with nothing said", {{"Cookie", CookieHeader()}}, 403},
        {"script from anywhere",
         {{"Authorization", "Bearer " + kToken}, {"Origin", "https://evil.example"}},
         200},
    };
    for (const Case& c : cases) {
        model.keys.clear();
        auto headers = c.headers;
        // A plain HTML form on any site can send this content type without the browser asking the
        // server first, so the refusal must not depend on the type.
        headers.append(
            qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
        const Reply reply = http->Send("POST", "/api/key/power", headers, "a=b");
        EXPECT_EQ(reply.status, c.status) << c.what;
        // The key reaches the model exactly when the status is 200, so a 403 sent after the key
        // was already pressed would fail here.
        EXPECT_EQ(model.keys.isEmpty(), c.status != 200) << c.what;
        if (c.status == 403) {
            EXPECT_FALSE(reply.Json().value("error").toString().isEmpty()) << c.what;
        }
    }
    // Reading needs no origin.
    EXPECT_EQ(http->Send("GET", "/api/status", {{"Cookie", CookieHeader()}}).status, 200);
}

TEST(HubKeyNames, OneLowerCaseNamePerKey)
{
    const QStringList& names = hub::KeyNames();
    ASSERT_EQ(names.size(), remote::kKeyCount);
    // A set drops duplicates, so an equal size means that no name occurs twice.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), remote::kKeyCount);
    for (const QString& name : names)
        EXPECT_EQ(name, name.toLower());
    for (int digit = 0; digit <= 9; ++digit)
        EXPECT_EQ(hub::KeyCodeOf(QString::number(digit), remote::kModelTms), 0x10000u + digit);
    // The model's own column.
    EXPECT_EQ(hub::KeyCodeOf(u"red", remote::kModelTf7100Hd), 0x10047u);
    EXPECT_EQ(hub::KeyCodeOf(u"0x10047", remote::kModelTf7100Hd), 0x10047u);
    // Zero stands for no such key. Being well-formed hex is not enough: the code has to be one
    // that the given model has.
    EXPECT_EQ(hub::KeyCodeOf(u"0x10023", remote::kModelTms), 0u);
}

TEST_F(HubServerTest, RefusedSocketsGetNoPicture)
{
    // A snapshot with a block in it, so that a picture sent to a refused viewer would have
    // something to show.
    model.snapshot.messages = PvrBlock(0, 1, 0xFF000000);
    struct Case {
        const char* what;
        QByteArray cookie;
        QString origin;
    };
    // An empty origin makes Connect use the right one, so the first two rows fail by the token
    // alone and the last two by the origin alone. The last has the right host and port and differs
    // only in its scheme.
    const QList<Case> cases = {
        {"no token", {}, {}},
        {"wrong token", "kavelo_hub=nope", {}},
        {"foreign origin", CookieHeader(), "http://elsewhere.example:8413"},
        {"other scheme", CookieHeader(), "https://127.0.0.1:" + QString::number(server->Port())},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Viewer> viewer = Connect(c.cookie, c.origin);
        ASSERT_TRUE(WaitUntil([&viewer] { return viewer->Closed(); })) << c.what;
        // Refused at the handshake.
        EXPECT_TRUE(viewer->errors.contains("403")) << c.what << qPrintable(viewer->errors);
        EXPECT_TRUE(viewer->Order().isEmpty()) << c.what;
    }
    EXPECT_EQ(server->ViewerCount(), 0);
}

TEST_F(HubServerTest, NewcomerGetsTheWholePictureThenTheChanges)
{
    model.snapshot.backgroundColorRef = 0x00332211;
    model.snapshot.messages = PvrBlock(3001, 1, 0xFF0000FF) + PvrBlock(7, 2, 0x05102030);
    std::unique_ptr<Viewer> viewer = Connect();
    ASSERT_TRUE(WaitUntil([&] { return viewer->Order().contains('\x02'); }));
    // Two text messages come before the first picture, and the status is the first of them.
    EXPECT_EQ(viewer->Order(), QByteArray("tt\x02"));
    EXPECT_TRUE(viewer->texts.value(0).contains("\"state\":\"Connected\""));
    // Type byte 02, then the background 0x00332211 lowest byte first. Each block follows with id
    // and count as 16-bit values: 3001 is 0x0BB9, so b9 0b, and count 1 is 01 00. The pixels keep
    // their words, so 0x05102030 becomes 30 20 10 05, here twice.
    const QByteArray snapshot = QByteArray::fromHex("02"
                                                    "11223300"
                                                    "b90b0100"
                                                    "ff0000ff"
                                                    "07000200"
                                                    "30201005"
                                                    "30201005");
    EXPECT_EQ(viewer->Binaries().value(0).toHex(), snapshot.toHex());

    // A notice and a message cut short are not blocks.
    emit model.BlocksDrawn(PvrBlock(1619, 1, 0x01020304) + Word(2000) + Word(0) +
                           PvrBlock(4619, 3, 0).left(12));
    ASSERT_TRUE(WaitUntil([&] { return viewer->Binaries().size() == 2; }));
    // Only block 1619 is left: type 01, 0x0653 as 53 06, count 01 00 and its one pixel. Id 2000
    // with count 0 is dropped, and so is 4619, which claims 3 pixels while its 12 bytes hold one.
    EXPECT_EQ(viewer->Binaries().value(1).toHex(), QByteArray("0153060100"
                                                              "04030201"));

    model.status.state = HubModel::State::Reconnecting;
    emit model.StatusChanged();
    emit model.PictureReset();
    ASSERT_TRUE(WaitUntil([&] { return viewer->Binaries().size() == 3; }));
    // The order matters: the new status must arrive before the new whole picture, just as the
    // signals were emitted.
    EXPECT_EQ(viewer->Order(), QByteArray("tt\x02\x01t\x02"));
    EXPECT_TRUE(viewer->texts.value(2).contains("\"state\":\"Reconnecting\""));
}

// Pictures of every size reach the page whole, whichever length form their frame's header takes.
TEST_F(HubServerTest, PicturesArriveWholeAtEveryFrameLength)
{
    std::unique_ptr<Viewer> viewer = Connect();
    ASSERT_TRUE(WaitUntil([&] { return viewer->Order().contains('\x02'); }));
    // Message sizes (type byte and blocks): the longest short form, the shortest and longest
    // 16-bit forms a block message can have, and the shortest 64-bit one.
    const qsizetype sizes[] = {125, 129, 65533, 65537};
    // The whole picture sent on connecting is already in the list, so the first update has index
    // 1.
    int received = 1;
    for (const qsizetype size : sizes) {
        QByteArray update;
        quint32 id = 0;
        // One byte goes to the type, the rest is filled with blocks of 4 + 4 * count bytes. For
        // 125, 124 bytes are left and one block of 30 pixels takes them all. For 65533, 63 full
        // blocks of 1028 bytes leave 768, which a block of 191 pixels fills. This comes out even
        // only for sizes one above a multiple of 4.
        for (qsizetype left = size - 1; left > 0; ++id) {
            const quint32 count = quint32(std::min<qsizetype>(256, (left - 4) / 4));
            update += PvrBlock(id, count, 0x00404040 + id);
            left -= 4 + 4 * qsizetype(count);
        }
        const QByteArray expected = hub::BlocksMessage(update);
        // Guards the arithmetic above: with a wrong size the test would no longer hit the frame
        // form it is meant for.
        ASSERT_EQ(expected.size(), size);
        emit model.BlocksDrawn(update);
        ASSERT_TRUE(WaitUntil([&] { return viewer->Binaries().size() == received + 1; })) << size;
        // Compared inside EXPECT_TRUE, so a mismatch reports the size and not two dumps of up to
        // 64 KB.
        EXPECT_TRUE(viewer->Binaries().value(received) == expected) << size;
        ++received;
    }
    EXPECT_FALSE(viewer->Closed());
}

TEST_F(HubServerTest, PageMessagesReachTheModelAndBadOnesCloseOnlyThatPage)
{
    std::unique_ptr<Viewer> good = Connect();
    ASSERT_TRUE(WaitUntil([&] { return good->Order().contains('\x02'); }));
    good->socket.sendTextMessage(R"({"type":"press","code":"0x1001C"})");
    good->socket.sendTextMessage(R"({"type":"release","code":"0x1001C"})");
    good->socket.sendTextMessage(R"({"type":"keydown","vk":65,"text":"a","shift":true})");
    good->socket.sendTextMessage(R"({"type":"keyup","vk":65})");
    good->socket.sendTextMessage(R"({"type":"answer","id":3,"yes":true})");
    ASSERT_TRUE(WaitUntil([&] { return model.keys.size() == 5; }));
    EXPECT_EQ(model.keys,
              QStringList({"press 1001c", "release 1001c", "down 65 a", "up 65", "answer 3 1"}));

    struct Case {
        const char* what;
        QByteArray message;
        bool binary;
        int closeCode;
    };
    // 1008 is the WebSocket close code for a policy violation and 1009 the one for a message that
    // is too big. The bad field is a code given as a number where the hub expects a string.
    const QList<Case> cases = {
        {"unknown type", R"({"type":"reboot"})", false, 1008},
        {"bad field", R"({"type":"press","code":65})", false, 1008},
        {"binary", "\x01\x02", true, 1008},
        {"10 MB", QByteArray(10 * 1024 * 1024, 'x'), false, 1009},
    };
    for (const Case& c : cases) {
        // Each bad message costs its sender the connection, so every case needs a new viewer.
        std::unique_ptr<Viewer> bad = Connect();
        ASSERT_TRUE(WaitUntil([&] { return bad->Order().contains('\x02'); })) << c.what;
        if (c.binary)
            bad->socket.sendBinaryMessage(c.message);
        else
            bad->socket.sendTextMessage(QString::fromLatin1(c.message));
        ASSERT_TRUE(WaitUntil([&] { return bad->Closed(); }, 20000)) << c.what;
        EXPECT_EQ(bad->closeCode, c.closeCode) << c.what;
        EXPECT_FALSE(bad->closeReason.isEmpty()) << c.what;
    }
    // The client can see the close before the server has dropped the viewer from its count, so
    // this waits instead of checking once.
    ASSERT_TRUE(WaitUntil([&] { return server->ViewerCount() == 1; }));
    EXPECT_FALSE(good->Closed());
    emit model.BlocksDrawn(PvrBlock(0, 1, 0));
    EXPECT_TRUE(WaitUntil([&] { return good->Binaries().size() == 2; }));

    // A page that goes away lets go of what it held; a release it never pressed goes nowhere.
    model.keys.clear();
    good->socket.sendTextMessage(R"({"type":"release","code":"0x10015"})");
    good->socket.sendTextMessage(R"({"type":"press","code":"0x10012"})");
    good->socket.sendTextMessage(R"({"type":"keydown","vk":40})");
    // Messages of one socket are handled in order, so by the time the press and the keydown are
    // recorded, the stray release before them has been dealt with. Had it been passed on, it would
    // be first in the list below.
    ASSERT_TRUE(WaitUntil([&] { return model.keys.size() == 2; }));
    good->socket.close();
    ASSERT_TRUE(WaitUntil([&] { return model.keys.size() == 4; }));
    EXPECT_EQ(model.keys, QStringList({"press 10012", "down 40 ", "release 10012", "up 40"}));
}

// A page that goes silent (socket open, nothing read or answered) is closed, and what it held
// goes up; a key held too long from a live page is let go, and that page told.
TEST_F(HubServerTest, SilentPagesAndLongHoldsAreLetGo)
{
    // The test moves this clock by hand. Time spent in WaitUntil does not advance it, so limits of
    // many seconds are crossed in an instant.
    qint64 now = 0;
    HubServer::Options options;
    options.clock = [&now] { return now; };
    Start(options);

    std::unique_ptr<Viewer> holder = Connect();
    ASSERT_TRUE(WaitUntil([&] { return holder->Order().contains('\x02'); }));
    holder->socket.sendTextMessage(R"({"type":"press","code":"0x1001C"})");
    holder->socket.sendTextMessage(R"({"type":"keydown","vk":38})");

    // The silent one speaks WebSocket by hand, presses a key, and then says nothing more.
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, server->Port());
    ASSERT_TRUE(silent.waitForConnected(5000));
    const QByteArray host = "127.0.0.1:" + QByteArray::number(server->Port());
    silent.write("GET /ws HTTP/1.1\r\nHost: " + host +
                 "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                 "Origin: http://" +
                 host + "\r\nCookie: " + CookieHeader() + "\r\n\r\n");
    QByteArray heard;
    // Each readAll returns only what has arrived so far, so the pieces are collected until the
    // blank line that ends the response header.
    ASSERT_TRUE(WaitUntil([&] { return (heard += silent.readAll()).contains("\r\n\r\n"); }));
    ASSERT_TRUE(heard.startsWith("HTTP/1.1 101")) << heard.constData();
    const QByteArray press = R"({"type":"press","code":"0x10012"})";
    // One frame by hand: 0x81 is a final text frame, and the next byte has the mask bit plus the
    // length, here 33, so 0xA1. Four mask bytes follow, as frames from a client must have. This
    // short form holds at most 125 bytes of text.
    silent.write(QByteArray("\x81") + char(0x80 | press.size()) + QByteArray(4, '\0') + press);
    ASSERT_TRUE(WaitUntil([&] { return model.keys.size() == 3; }));
    EXPECT_EQ(model.keys, QStringList({"press 1001c", "down 38 ", "press 10012"}));
    model.keys.clear();

    // Pinged at 10 s: the live page answers by itself.
    now = 10000;
    server->CheckPages();
    // The condition is never true, so this only lets events run for 300 ms: ping and answer have
    // to pass while the clock still says 10 s.
    WaitUntil([] { return false; }, 300);
    EXPECT_TRUE(model.keys.isEmpty());
    // Nothing from the silent one for 15 s: closed, its key up; the live one stays.
    now = 15000;
    server->CheckPages();
    // Checked without a wait: CheckPages releases the keys before it returns. The live page was
    // last heard at 10 s, the silent one at 0, so only the latter has reached 15 s.
    EXPECT_EQ(model.keys, QStringList{"release 10012"});
    EXPECT_TRUE(WaitUntil([&] { return silent.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(server->ViewerCount(), 1);
    WaitUntil([] { return false; }, 300); // the second ping's answer

    // Held for 30 s: let go, and the page told which.
    now = 29999;
    // One millisecond short on both counts: the live page answered at 15000 and has been quiet for
    // 14999, and its keys have been down for 29999.
    server->CheckPages();
    EXPECT_EQ(model.keys, QStringList{"release 10012"});
    WaitUntil([] { return false; }, 300); // and the third's
    now = 30000;
    server->CheckPages();
    EXPECT_EQ(model.keys, QStringList({"release 10012", "release 1001c", "up 38"}));
    EXPECT_TRUE(WaitUntil([&] {
        QMutexLocker lock(&holder->mutex);
        return holder->texts.filter("let-go").size() == 2;
    }));
    // Compared as text. QJsonObject keeps its keys sorted, so "code" comes before "type", and
    // "type" before "vk" in the next one.
    EXPECT_TRUE(holder->texts.contains(R"({"code":"0x1001C","type":"let-go"})"))
        << holder->texts.join('\n').toStdString();
    EXPECT_TRUE(holder->texts.contains(R"({"type":"let-go","vk":38})"));
    EXPECT_FALSE(holder->Closed());
    // Its release later changes nothing.
    holder->socket.sendTextMessage(R"({"type":"release","code":"0x1001C"})");
    // Nothing is expected to happen, so there is no condition to wait for; the release just gets
    // time to arrive.
    WaitUntil([] { return false; }, 200);
    EXPECT_EQ(model.keys.size(), 3);
}

TEST_F(HubServerTest, ClosingLetsGoOfWhatPagesHeldAndRefusesNewcomers)
{
    std::unique_ptr<Viewer> page = Connect();
    ASSERT_TRUE(WaitUntil([&] { return page->Order().contains('\x02'); }));
    page->socket.sendTextMessage(R"({"type":"press","code":"0x10012"})");
    page->socket.sendTextMessage(R"({"type":"keydown","vk":40})");
    ASSERT_TRUE(WaitUntil([&] { return model.keys.size() == 2; }));

    server->Close();
    // Read straight after Close(), with no events run in between: the held keys must go up inside
    // the call, in the order they went down.
    EXPECT_EQ(model.keys, QStringList({"press 10012", "down 40 ", "release 10012", "up 40"}));
    EXPECT_EQ(server->ViewerCount(), 0);
    ASSERT_TRUE(WaitUntil([&] { return page->Closed(); }, 20000));
    EXPECT_EQ(page->closeCode, int(QWebSocketProtocol::CloseCodeGoingAway));
    // No HTTP response at all, not an error status: the server has stopped listening.
    EXPECT_EQ(http->Send("GET", "/api/status", {{"Cookie", CookieHeader()}}).status, 0);
    // Nothing is let go twice when the server goes.
    server.reset();
    EXPECT_EQ(model.keys.size(), 4);
}

// The host of the link when the server listens on every address.
TEST(HubLinkHost, TheFirstReachableIpv4AddressElseTheHostName)
{
    const QHostAddress lan(QStringLiteral("192.168.1.20"));
    const QHostAddress wifi(QStringLiteral("10.0.0.7"));
    const QHostAddress v6(QStringLiteral("fe80::1"));
    const QHostAddress loop(QStringLiteral("127.0.0.1"));
    using Interfaces = QList<hub::InterfaceAddresses>;
    struct Case {
        const char* what;
        Interfaces interfaces;
        QString host;
    };
    const QList<Case> cases = {
        {"loopback first", Interfaces{{true, true, {loop}}, {true, false, {lan}}}, "192.168.1.20"},
        {"down first", Interfaces{{false, false, {wifi}}, {true, false, {lan}}}, "192.168.1.20"},
        {"IPv6 before IPv4", Interfaces{{true, false, {v6, wifi}}, {true, false, {lan}}},
         "10.0.0.7"},
        {"IPv6 only", Interfaces{{true, false, {v6}}}, "pvr-desk"},
        {"loopback address on a plain interface", Interfaces{{true, false, {loop}}}, "pvr-desk"},
        {"nothing", Interfaces{}, "pvr-desk"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hub::ReachableHost(c.interfaces, QStringLiteral("pvr-desk")), c.host) << c.what;
}

TEST_F(HubServerTest, AViewerThatStopsReadingHoldsNobodyBack)
{
    // Far below the size of one update here, so a viewer that does not read passes it quickly.
    constexpr qint64 kLimit = 256 * 1024;
    server.reset();
    HubServer::Options options;
    options.viewerBacklogLimit = kLimit;
    Start(options);

    // A whole OSD of blocks: far more than the system's socket buffers hold over 50 updates.
    QByteArray update;
    // 1620 blocks of 256 pixels make 414720, as many as a picture of 720 by 576. As a hub message
    // that is 1620 * 1028 + 1 = 1665361 bytes, so 50 updates come to about 83 MB.
    for (quint32 id = 0; id < 1620; ++id)
        update += PvrBlock(id, 256, 0x00808080 + id);
    const qint64 updateBytes = hub::BlocksMessage(update).size();
    model.snapshot.messages = PvrBlock(0, 1, 0);

    // The stalled viewer lives in a thread whose event loop is then held still.
    QThread thread;
    thread.start();
    // Created without a parent, since an object that has one cannot be moved to another thread.
    // The scope guard below deletes it in its own thread.
    auto* stalled = new Viewer(origin);
    stalled->moveToThread(&thread);
    QSemaphore gate;
    // Runs on a failed ASSERT too. The gate must be released first: a thread still blocked on it
    // could neither delete the viewer nor quit, and wait() would hang. A second release after the
    // one in the test does no harm.
    auto stop = qScopeGuard([&] {
        gate.release();
        QMetaObject::invokeMethod(stalled, &QObject::deleteLater);
        thread.quit();
        thread.wait();
    });
    // A socket may be used only in the thread it lives in, so the opening is queued there instead
    // of being called directly.
    QMetaObject::invokeMethod(
        stalled, [stalled, port = server->Port()] { stalled->Open(port, CookieHeader()); });
    ASSERT_TRUE(WaitUntil([&] { return stalled->Order().contains('\x02'); }));
    // The semaphore starts at zero, so acquire blocks the thread's event loop. The socket stays
    // open while its messages go unread.
    QMetaObject::invokeMethod(stalled, [&gate] { gate.acquire(); });

    std::unique_ptr<Viewer> reader = Connect();
    ASSERT_TRUE(WaitUntil([&] { return reader->Order().contains('\x02'); }));
    for (int i = 0; i < 50; ++i) {
        emit model.BlocksDrawn(update);
        // Waiting after each update makes the reader's progress the measure: if the stalled viewer
        // held the server up, this would time out.
        ASSERT_TRUE(WaitUntil([&] { return reader->Order().count('\x01') == i + 1; }, 30000)) << i;
        // Frees about 1.7 MB per round. No lock is needed, as the reader lives in this thread.
        reader->binaries.clear();
    }
    EXPECT_EQ(reader->Order().count('\x01'), 50);
    // A backlog may pass the limit by about one update, since a message is sent whole once it has
    // been started.
    EXPECT_LE(server->LargestViewerBacklog(), kLimit + updateBytes + 64);

    gate.release();
    EXPECT_TRUE(WaitUntil(
        [&] {
            // The first whole picture came on connecting. Once reading resumes, a second one has
            // to come last and take the place of the updates that were left out.
            const QByteArray order = stalled->Order();
            return order.endsWith('\x02') && order.count('\x02') == 2;
        },
        60000));
    // Fewer than 50 shows that updates were really skipped, not just delivered late.
    EXPECT_LT(stalled->Order().count('\x01'), 50);
}

TEST(HubServerTls, ServesHttpsWithASecureCookie)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        GTEST_SKIP() << "openssl is not installed (scripts/setup installs it)";
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    QProcess process;
    process.start(openssl,
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                   "-addext", "subjectAltName=IP:127.0.0.1"});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();

    FakeModel model;
    HubServer::Options options;
    options.port = 0;
    options.token = kToken;
    options.tlsCertFile = cert;
    options.tlsKeyFile = key;

    // Clear errors first: a key that is not there, a port that is taken.
    {
        HubServer::Options missing = options;
        missing.tlsKeyFile = dir.filePath(QStringLiteral("none.pem"));
        HubServer broken(model, missing);
        QString error;
        EXPECT_FALSE(broken.Listen(&error));
        EXPECT_TRUE(error.contains(QStringLiteral("none.pem"))) << qPrintable(error);
    }
    // Keeps its port for the rest of the test, so the server in the block below cannot bind it.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    {
        HubServer::Options busy = options;
        busy.port = taken.serverPort();
        HubServer broken(model, busy);
        QString error;
        EXPECT_FALSE(broken.Listen(&error));
        EXPECT_TRUE(error.contains(QStringLiteral("in use"))) << qPrintable(error);
    }

    HubServer server(model, options);
    QString error;
    ASSERT_TRUE(server.Listen(&error)) << qPrintable(error);
    EXPECT_EQ(server.Link().scheme(), "https");

    Http http(QStringLiteral("https://127.0.0.1:%1").arg(server.Port()));
    QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    // A self-signed certificate is its own issuer, so listing it as the only authority makes
    // normal verification succeed without any TLS error being ignored.
    trust.setCaCertificates(QSslCertificate::fromPath(cert));
    http.Trust(trust);
    const Reply status = http.Send("GET", "/api/status", {{"Authorization", "Bearer " + kToken}});
    EXPECT_EQ(status.status, 200);
    EXPECT_EQ(status.Json().value("state").toString(), "Connected");
    const Reply link = http.Send("GET", "/?token=" + kToken);
    EXPECT_TRUE(link.Header("Set-Cookie").contains("; Secure"));

    // Viewers over WSS, their origin being the https one.
    model.snapshot.messages = PvrBlock(0, 1, 0);
    Viewer viewer(QStringLiteral("https://127.0.0.1:%1").arg(server.Port()));
    // Must be set before open(), because the TLS handshake uses it. Viewer::Open is not used here
    // since it builds a ws URL.
    viewer.socket.setSslConfiguration(trust);
    QNetworkRequest request(QUrl(QStringLiteral("wss://127.0.0.1:%1/ws").arg(server.Port())));
    request.setRawHeader("Cookie", CookieHeader());
    viewer.socket.open(request);
    EXPECT_TRUE(WaitUntil([&] { return viewer.Order() == QByteArray("tt\x02"); }))
        << qPrintable(viewer.errors);
}

} // namespace
