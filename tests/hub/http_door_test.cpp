// The front door on its own, behind routes that echo what they were given: the limits of bytes
// and time, the strangers' room, and HTTP's rules for ending a connection. Clients are plain
// sockets on loopback; time is the door's clock, moved by hand.
#include "hub/http_door.h"
#include "wait_until.h"

#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using hub::HttpAnswer;
using hub::HttpDoor;
using hub::HttpRequest;

namespace {

const QByteArray kAuth = "Authorization: Bearer secret\r\n";

class EchoRoutes : public HttpDoor::Routes {
public:
    bool ShowsToken(const HttpRequest& head) const override
    {
        return head.Header("authorization") == "Bearer secret";
    }
    std::optional<HttpAnswer> Judge(const HttpRequest& head, qsizetype* bodyLimit) const override
    {
        *bodyLimit = 4096;
        if (!ShowsToken(head))
            return HttpAnswer{401, {{"Content-Type", "text/plain"}}, "who are you"};
        return std::nullopt;
    }
    HttpAnswer Serve(const HttpRequest& request) override
    {
        ++served;
        return HttpAnswer{200,
                          {{"Content-Type", "text/plain"}},
                          request.method + ' ' + request.url.toEncoded() + ' ' + request.body};
    }
    std::optional<HttpAnswer> JudgeUpgrade(const HttpRequest& head) const override
    {
        if (!ShowsToken(head))
            return HttpAnswer{403, {}, "no"};
        return std::nullopt;
    }
    void Upgraded(QTcpSocket* socket) override
    {
        upgraded.push_back(socket->readAll());
        socket->write("upgraded");
    }
    HttpAnswer Refusal(int status, const QString& message) const override
    {
        return HttpAnswer{status, {{"Content-Type", "text/plain"}}, message.toUtf8()};
    }

    int served = 0;
    std::vector<QByteArray> upgraded;
};

// A client connection that keeps everything it was sent.
struct Client {
    explicit Client(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { got += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
        connected = socket.waitForConnected(5000);
    }
    void Send(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    bool WaitFor(const QByteArray& text)
    {
        return WaitUntil([&] { return got.contains(text); });
    }
    bool WaitClosed()
    {
        return WaitUntil([&] { return closed; });
    }

    QTcpSocket socket;
    QByteArray got;
    bool connected = false;
    bool closed = false;
};

class HttpDoorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        door = std::make_unique<HttpDoor>(routes, limits);
        door->SetClock([this] { return now; });
        QString error;
        ASSERT_TRUE(door->Listen(QHostAddress::LocalHost, 0, nullptr, &error))
            << error.toStdString();
    }
    std::unique_ptr<Client> Connect()
    {
        auto client = std::make_unique<Client>(door->Port());
        EXPECT_TRUE(client->connected);
        // Seen by the door before the test goes on.
        const int before = door->ConnectionCount();
        WaitUntil([&] { return door->ConnectionCount() != before; }, 2000);
        return client;
    }
    // Moves the door's clock on and lets it act on it.
    void Pass(qint64 ms)
    {
        now += ms;
        door->Sweep();
        QCoreApplication::processEvents();
    }

    EchoRoutes routes;
    HttpDoor::Limits limits;
    qint64 now = 1000;
    std::unique_ptr<HttpDoor> door;
};

TEST_F(HttpDoorTest, HeadsOverTheLimitsAre431AndClosed)
{
    const QByteArray longLine = "GET /" + QByteArray(17 * 1024, 'a') + " HTTP/1.1\r\n\r\n";
    QByteArray manyHeaders = "GET / HTTP/1.1\r\n" + kAuth;
    for (int i = 0; i < 100; ++i)
        manyHeaders += "X-" + QByteArray::number(i) + ": 1\r\n";
    manyHeaders += "\r\n";
    QByteArray endlessHeader = "GET / HTTP/1.1\r\nX-Long: ";
    endlessHeader += QByteArray(1024 * 1024, 'b');
    for (const QByteArray& request : {longLine, manyHeaders, endlessHeader}) {
        auto client = Connect();
        client->Send(request);
        EXPECT_TRUE(client->WaitClosed());
        EXPECT_TRUE(client->got.startsWith("HTTP/1.1 431 ")) << client->got.left(80).constData();
    }
    EXPECT_EQ(routes.served, 0);
    // A hundred headers are allowed.
    QByteArray hundred = "GET /ok HTTP/1.1\r\n" + kAuth;
    for (int i = 0; i < 99; ++i)
        hundred += "X-" + QByteArray::number(i) + ": 1\r\n";
    auto client = Connect();
    client->Send(hundred + "\r\n");
    EXPECT_TRUE(client->WaitFor("GET /ok"));
}

// A body is judged on its head: the answer comes before it is sent, and none of it is kept.
TEST_F(HttpDoorTest, BodiesAreJudgedBeforeTheyAreRead)
{
    struct Case {
        const char* name;
        QByteArray head;
        QByteArray status;
    };
    const QList<Case> cases = {
        {"no token", "POST /api/text HTTP/1.1\r\nContent-Length: 104857600\r\n\r\n", "401"},
        {"too long", "POST /api/text HTTP/1.1\r\n" + kAuth + "Content-Length: 4097\r\n\r\n", "413"},
        {"no token, chunked", "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "401"},
    };
    for (const Case& c : cases) {
        auto client = Connect();
        client->Send(c.head);
        EXPECT_TRUE(client->WaitFor("\r\n\r\n")) << c.name;
        EXPECT_TRUE(client->got.startsWith("HTTP/1.1 " + c.status)) << c.name;
        EXPECT_TRUE(client->got.contains("Connection: close")) << c.name;
        // What the peer sends on is dropped, and the connection ends.
        client->Send(QByteArray(256 * 1024, 'x'));
        EXPECT_TRUE(client->WaitClosed()) << c.name;
    }
    EXPECT_EQ(routes.served, 0);

    // A chunked body that grows past the limit.
    auto client = Connect();
    client->Send("POST /x HTTP/1.1\r\n" + kAuth + "Transfer-Encoding: chunked\r\n\r\n");
    for (int i = 0; i < 5; ++i)
        client->Send("400\r\n" + QByteArray(1024, 'y') + "\r\n");
    EXPECT_TRUE(client->WaitClosed());
    EXPECT_TRUE(client->got.startsWith("HTTP/1.1 413 ")) << client->got.constData();

    // Within the limit, chunked or not, and "Expect: 100-continue" answered at once.
    auto fine = Connect();
    fine->Send("POST /x HTTP/1.1\r\n" + kAuth +
               "Content-Length: 5\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_TRUE(fine->WaitFor("HTTP/1.1 100 Continue\r\n\r\n"));
    fine->Send("hello");
    EXPECT_TRUE(fine->WaitFor("POST /x hello"));
    fine->Send("POST /y HTTP/1.1\r\n" + kAuth +
               "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n");
    EXPECT_TRUE(fine->WaitFor("POST /y abc"));
    EXPECT_FALSE(fine->closed);
}

TEST_F(HttpDoorTest, SlowHeadsAndIdleConnectionsAreClosedOnTime)
{
    auto silent = Connect();
    auto slowHead = Connect();
    slowHead->Send("GET / HTTP/1.1\r\n");
    auto slowBody = Connect();
    slowBody->Send("POST /x HTTP/1.1\r\n" + kAuth + "Content-Length: 10\r\n\r\nabc");
    auto answered = Connect();
    answered->Send("GET /a HTTP/1.1\r\n" + kAuth + "\r\n");
    ASSERT_TRUE(answered->WaitFor("GET /a"));
    ASSERT_TRUE(WaitUntil([&] { return slowBody->socket.bytesToWrite() == 0; }));
    QCoreApplication::processEvents();

    Pass(9900);
    EXPECT_FALSE(silent->closed || slowHead->closed || slowBody->closed);
    Pass(200); // ten seconds from the start
    EXPECT_TRUE(silent->WaitClosed());
    EXPECT_TRUE(slowHead->WaitClosed());
    EXPECT_TRUE(slowBody->WaitClosed());
    EXPECT_FALSE(answered->closed);

    // After an answer a connection may stay idle for 30 s; a new request starts its own time.
    answered->Send("GET /b HTTP/1.1\r\n" + kAuth + "\r\n");
    ASSERT_TRUE(answered->WaitFor("GET /b"));
    Pass(29000);
    EXPECT_FALSE(answered->closed);
    Pass(1100);
    EXPECT_TRUE(answered->WaitClosed());
}

// Sixteen strangers from one address at most: the oldest goes for a new one, never a connection
// that showed the token.
TEST_F(HttpDoorTest, StrangersHaveLimitedRoom)
{
    auto friendly = Connect();
    friendly->Send("GET /me HTTP/1.1\r\n" + kAuth + "\r\n");
    ASSERT_TRUE(friendly->WaitFor("GET /me"));
    std::vector<std::unique_ptr<Client>> strangers;
    for (int i = 0; i < 16; ++i)
        strangers.push_back(Connect());
    EXPECT_EQ(door->StrangerCount(), 16);
    for (const auto& s : strangers)
        EXPECT_FALSE(s->closed);
    Client late(door->Port());
    EXPECT_TRUE(strangers.front()->WaitClosed());
    EXPECT_EQ(door->StrangerCount(), 16);
    QCoreApplication::processEvents();
    for (size_t i = 1; i < strangers.size(); ++i)
        EXPECT_FALSE(strangers[i]->closed) << i;
    EXPECT_FALSE(friendly->closed);
    EXPECT_FALSE(late.closed);

    // Newcomers that show the token at once are not taken for strangers, however many at once.
    std::vector<std::unique_ptr<Client>> owners;
    for (int i = 0; i < 20; ++i) {
        owners.push_back(std::make_unique<Client>(door->Port()));
        owners.back()->Send("GET /mine HTTP/1.1\r\n" + kAuth + "\r\n");
    }
    for (const auto& owner : owners)
        EXPECT_TRUE(owner->WaitFor("GET /mine"));
    for (const auto& owner : owners)
        EXPECT_FALSE(owner->closed);
}

TEST_F(HttpDoorTest, HttpRulesForEndingAndForHead)
{
    // HEAD: GET's headers, no body.
    auto head = Connect();
    head->Send("HEAD /page HTTP/1.1\r\n" + kAuth + "\r\n");
    ASSERT_TRUE(head->WaitFor("\r\n\r\n"));
    EXPECT_TRUE(head->got.contains("Content-Length: 10\r\n")) << head->got.constData();
    EXPECT_TRUE(head->got.endsWith("\r\n\r\n"));
    // Two requests in one write: two answers, in order; then "Connection: close" ends it.
    head->got.clear();
    head->Send("GET /1 HTTP/1.1\r\n" + kAuth + "\r\nGET /2 HTTP/1.1\r\n" + kAuth +
               "Connection: close\r\n\r\n");
    EXPECT_TRUE(head->WaitClosed());
    EXPECT_TRUE(head->got.contains("GET /1"));
    EXPECT_TRUE(head->got.indexOf("GET /2") > head->got.indexOf("GET /1"));
    EXPECT_TRUE(head->got.contains("Connection: close\r\n"));

    // HTTP/1.0 ends after its answer unless it asks to keep the connection.
    auto old = Connect();
    old->Send("GET /old HTTP/1.0\r\n" + kAuth + "\r\n");
    EXPECT_TRUE(old->WaitClosed());
    EXPECT_TRUE(old->got.contains("GET /old"));

    // Not HTTP at all.
    auto garbage = Connect();
    garbage->Send("\x16\x03\x01 hello\r\n\r\n");
    EXPECT_TRUE(garbage->WaitClosed());
    EXPECT_TRUE(garbage->got.startsWith("HTTP/1.1 400 "));
}

// An upgrade is one answer and a close when refused, and handed over untouched when let in.
TEST_F(HttpDoorTest, UpgradesAreJudgedOnTheHead)
{
    const QByteArray upgrade =
        "GET /ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
    auto refused = Connect();
    refused->Send(upgrade + "\r\n");
    EXPECT_TRUE(refused->WaitClosed());
    EXPECT_TRUE(refused->got.startsWith("HTTP/1.1 403 "));
    EXPECT_EQ(refused->got.count("HTTP/1.1"), 1);

    auto allowed = Connect();
    allowed->Send(upgrade + kAuth + "\r\nframes");
    EXPECT_TRUE(allowed->WaitFor("upgraded"));
    ASSERT_EQ(routes.upgraded.size(), 1u);
    EXPECT_EQ(routes.upgraded.front(), upgrade + kAuth + "\r\nframes");
    EXPECT_EQ(door->ConnectionCount(), 0);
}

} // namespace
