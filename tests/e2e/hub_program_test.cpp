// kavelo-hub as its own process against the simulated PVR: what it prints, its token file, the
// HTTP interface on the session it holds, and a clean end on SIGTERM.
#include "kavelo_server.h"
#include "program_process.h"
#include "wait_until.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Passed to the waits that depend on the hub's process or its HTTP answers; a wait without it
// falls back on WaitUntil's own default.
constexpr int kTimeoutMs = 20000;

// Each test gets a fresh fixture, so its own folders and its own copy of the hub. Within one test,
// Run can be called several times: those hubs share the same config folder, which is how a later
// start finds the token of an earlier one.
class HubProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QTemporaryDir reports a failed creation only through isValid; a fatal failure here keeps
        // the test body from running.
        ASSERT_TRUE(folder.isValid() && runtime.isValid() && config.isValid());
        // A copy of its own, so that the profiles INI beside it is the test's.
        program = folder.filePath(QStringLiteral("kavelo-hub"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KAVELO_HUB_PATH), program));
    }
    // Call it before Run and with a port already bound. A test that skips it leaves the hub
    // without a profile.
    void WriteProfile(quint16 port)
    {
        QFile ini(folder.filePath(QStringLiteral("KaveloProfiles.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[ConnectionProfile_01]\r\nName=Simulator\r\n"
                                 "ToppyIP=127.0.0.1\r\nToppyPort=%1\r\n")
                      .arg(port)
                      .toUtf8());
    }
    std::unique_ptr<ProgramProcess> Run(const QStringList& arguments = {})
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove(QStringLiteral("DISPLAY"));
        // Both folders are the test's, so the hub neither reads nor changes the settings of
        // whoever runs the tests.
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        return std::make_unique<ProgramProcess>(program, arguments, e);
    }
    // The link the hub prints on standard output, once it has.
    static QString Link(ProgramProcess& hub)
    {
        QString out;
        QString link;
        WaitUntil(
            [&] {
                // Each read hands over only what is new, so the pieces are gathered and the whole
                // text is searched again.
                out += QString::fromUtf8(hub.process.readAllStandardOutput());
                const auto match = QRegularExpression(QStringLiteral("^kavelo-hub: open (\\S+)$"),
                                                      QRegularExpression::MultilineOption)
                                       .match(out);
                link = match.hasMatch() ? match.captured(1) : QString();
                // A hub that has ended will print no link, so the wait stops early. The empty
                // string returned then makes an invalid QUrl.
                return !link.isEmpty() || hub.process.state() == QProcess::NotRunning;
            },
            kTimeoutMs);
        return link;
    }
    // Status code and body of a request with the token as a bearer.
    std::pair<int, QByteArray> Request(const QByteArray& verb, const QUrl& url,
                                       const QByteArray& token)
    {
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + token);
        std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, verb));
        WaitUntil([&] { return reply->isFinished(); }, kTimeoutMs);
        // Without an HTTP answer the attribute is empty and the code comes out as 0, which matches
        // none of the expected ones.
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->readAll()};
    }

    // The folders belong to the fixture and so outlive the hubs, which are locals of the test
    // body.
    QTemporaryDir folder;
    QTemporaryDir runtime;
    QTemporaryDir config;
    QString program;
    QNetworkAccessManager network;
};

TEST_F(HubProgram, WithoutAProfileItEndsWithOneAndSaysSo)
{
    auto hub = Run();
    EXPECT_EQ(hub->ExitCode(), 1);
    EXPECT_TRUE(hub->errors.contains(
        QStringLiteral("kavelo-hub: no connection profile; create one in Kavelo")))
        << hub->errors.toStdString();
}

TEST_F(HubProgram, ServesItsSessionKeepsItsTokenAndEndsCleanlyOnSigterm)
{
    KaveloServerOptions options;
    // Port 0 lets the system choose; the real number is known only after Listen, hence the profile
    // is written after it.
    options.port = 0;
    KaveloServer server(options);
    ASSERT_TRUE(server.Listen());
    WriteProfile(server.Port());

    auto hub = Run({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    const QUrl link(Link(*hub));
    ASSERT_TRUE(link.isValid()) << hub->errors.toStdString();
    EXPECT_EQ(link.scheme(), QStringLiteral("http"));
    EXPECT_EQ(link.host(), QStringLiteral("127.0.0.1"));
    const QByteArray token = QUrlQuery(link).queryItemValue(QStringLiteral("token")).toLatin1();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(token).hasMatch());

    // Kept for the next start, readable by its owner only.
    QFile tokenFile(config.filePath(QStringLiteral("Sorbel/kavelo-hub.token")));
    ASSERT_TRUE(tokenFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(tokenFile.readAll().trimmed(), token);
    // The mask keeps only the group's and others' read and write bits: mode 0600 leaves none,
    // while 0644 leaves two and fails.
    EXPECT_EQ(tokenFile.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    QUrl base = link;
    // With the query gone, the requests below carry the token in their header alone.
    base.setQuery(QString());
    // The link can be printed before the session with the PVR is up, so the status is polled until
    // it says so.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto [code, body] = Request("GET", base.resolved(QUrl("/api/status")), token);
            return code == 200 &&
                   QJsonDocument::fromJson(body).object().value("state").toString() ==
                       QStringLiteral("Connected");
        },
        kTimeoutMs))
        << hub->errors.toStdString();
    EXPECT_EQ(Request("GET", base.resolved(QUrl("/api/status")), "0123").first, 401);

    EXPECT_EQ(Request("POST", base.resolved(QUrl("/api/key/menu")), token).first, 200);
    EXPECT_TRUE(WaitUntil([&] {
        return server.LogLines().contains(QStringLiteral("KEY 0x0001001C")) &&
               server.LogLines().contains(QStringLiteral("KEY 0x0201001C"));
    }));

    ::kill(hub->process.processId(), SIGTERM);
    EXPECT_EQ(hub->ExitCode(), 0) << hub->errors.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return server.ClientCount() == 0; }));
    EXPECT_TRUE(hub->errors.contains(QStringLiteral("kavelo-hub: Connected\n")));
    // Checking the end of the log also shows that nothing was written after the disconnection.
    EXPECT_TRUE(hub->errors.endsWith(QStringLiteral("kavelo-hub: Disconnected\n")))
        << hub->errors.toStdString();
    EXPECT_FALSE(hub->errors.contains(QString::fromLatin1(token)));

    // The next start keeps the token; --new-token replaces it.
    auto again = Run({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    EXPECT_EQ(QUrlQuery(QUrl(Link(*again))).queryItemValue(QStringLiteral("token")).toLatin1(),
              token);
    ::kill(again->process.processId(), SIGINT);
    EXPECT_EQ(again->ExitCode(), 0);
    auto renewed = Run(
        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--new-token")});
    const QByteArray newToken =
        QUrlQuery(QUrl(Link(*renewed))).queryItemValue(QStringLiteral("token")).toLatin1();
    // An empty token, from a link that never came, would also differ from the old one; the length
    // rules that out.
    EXPECT_EQ(newToken.size(), 32);
    EXPECT_NE(newToken, token);
}

} // namespace
