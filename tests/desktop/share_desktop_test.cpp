// File > "Share on the network..." on a real X server: Kavelo serves its own session to web
// pages, reached here over HTTP on loopback, and stops when the item is unticked.
#include "desktop_session.h"
#include "qt_print.h"
#include "shown_picture.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

constexpr int kCentralHeight = 808;
constexpr QRect kPicture{9, 36, 720, 576}; // the PVR's picture on the central widget
const QString kShareCaption = QStringLiteral("^Kavelo - Share on the network$");

struct Reply {
    int status = 0;
    QByteArray body;
};

class ShareDesktop : public KaveloWindowSession {
protected:
    ShareDesktop()
    {
        // Room for the share window beside Kavelo's.
        screenSize = QStringLiteral("1920x1080x24");
    }

    QPoint Central(QPoint point)
    {
        return point + QPoint(0, GeometryOf(window).height - kCentralHeight);
    }
    // The last item of the File menu before Exit.
    void ClickShareItem()
    {
        Focus(window);
        DesktopSession::Keys({QStringLiteral("alt+f"), QStringLiteral("Up"), QStringLiteral("Up"),
                              QStringLiteral("Return")});
    }
    // The token Kavelo made in the test's own config folder.
    QByteArray Token()
    {
        QDirIterator it(Path(QStringLiteral("config")), {QStringLiteral("kavelo-hub.token")},
                        QDir::Files, QDirIterator::Subdirectories);
        if (!it.hasNext())
            return {};
        QFile file(it.next());
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }
    Reply Send(const QByteArray& method, const QString& path)
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
        request.setRawHeader("Authorization", "Bearer " + token);
        QNetworkReply* raw = http.sendCustomRequest(request, method);
        EXPECT_TRUE(WaitUntil([raw] { return raw->isFinished(); }, kTimeoutMs)) << qPrintable(path);
        Reply reply{raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                    raw->readAll()};
        raw->deleteLater();
        return reply;
    }
    // Kavelo's picture as the screen shows it, at 100 %.
    QImage ShownPicture()
    {
        const Geometry g = GeometryOf(window);
        return Screen().copy(
            QRect(QPoint(g.x, g.y) + Central(kPicture.topLeft()), kPicture.size()));
    }

    QNetworkAccessManager http;
    quint16 port = 0;
    QByteArray token;
};

TEST_F(ShareDesktop, ServesTheWindowsSessionUntilUnticked)
{
    // Loopback and any free port: the link's port comes from Kavelo's log, which never holds
    // the token.
    WriteProfiles(QByteArray("ShareAddress=127.0.0.1:0\r\n"));
    Connect();
    ProgramProcess& kavelo = *programs.front();
    ClickShareItem();
    const QString shareWindow = WaitForWindow(kShareCaption);
    ASSERT_FALSE(shareWindow.isEmpty());
    ASSERT_TRUE(kavelo.Says(QStringLiteral("sharing on http://127.0.0.1:")))
        << kavelo.errors.toStdString();
    const QRegularExpression link(QStringLiteral(R"(sharing on http://127\.0\.0\.1:(\d+)/)"));
    port = quint16(link.match(kavelo.errors).captured(1).toUInt());
    ASSERT_NE(port, 0);
    token = Token();
    ASSERT_EQ(token.size(), 32);
    EXPECT_FALSE(kavelo.errors.contains(QString::fromLatin1(token)));
    // Out of the way of Kavelo's picture.
    Xdo({QStringLiteral("windowmove"), QStringLiteral("--sync"), shareWindow,
         QStringLiteral("1100"), QStringLiteral("0")});
    SaveScreen(Path(QStringLiteral("out/share.png")));

    EXPECT_TRUE(WaitUntil(
        [&] {
            return QJsonDocument::fromJson(Send("GET", QStringLiteral("/api/status")).body)
                       .object()
                       .value(QStringLiteral("state")) == QStringLiteral("Connected");
        },
        kTimeoutMs));

    qsizetype from = PvrsimLog().size();
    EXPECT_EQ(Send("POST", QStringLiteral("/api/key/menu")).status, 200);
    EXPECT_EQ(
        WaitForLogEndingWith(QStringLiteral("KEY 0x0201001C"), from).filter(QStringLiteral("KEY ")),
        QStringList({"KEY 0x0001001C", "KEY 0x0201001C"}));

    // The page's picture is the one Kavelo shows (once both have the menu drawn).
    Comparison last;
    EXPECT_TRUE(WaitUntil(
        [&] {
            const Reply png = Send("GET", QStringLiteral("/api/screenshot.png"));
            const QImage served = QImage::fromData(png.body).convertToFormat(QImage::Format_RGB32);
            if (served.size() != kPicture.size())
                return false;
            last = Compare(served, ShownPicture());
            return last.compared > 1000 && last.differing == 0;
        },
        kTimeoutMs))
        << last.differing << " of " << last.compared << " points differ";

    // A key held by a script goes up when sharing stops, long before its hold would end.
    from = PvrsimLog().size();
    EXPECT_EQ(Send("POST", QStringLiteral("/api/key/menu?hold=10000")).status, 200);
    ASSERT_TRUE(WaitForLog(QStringLiteral("KEY 0x0001001C"), from));
    ClickShareItem();
    EXPECT_TRUE(WaitForNoWindow(kShareCaption));
    EXPECT_TRUE(kavelo.Says(QStringLiteral("sharing stopped")));
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(probe.waitForConnected(kTimeoutMs));
    EXPECT_EQ(probe.error(), QAbstractSocket::ConnectionRefusedError);
    EXPECT_TRUE(WaitForLog(QStringLiteral("KEY 0x0201001C"), from));
    // Kavelo's own session goes on.
    EXPECT_FALSE(Windows(QStringLiteral("^Simulator - Kavelo$")).isEmpty());
}

// A port that is taken: the window says so and the item is unticked, so that the next click
// tries again; Kavelo still ends when closed with that window open.
TEST_F(ShareDesktop, ATakenPortIsSaidAndUnticks)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    WriteProfiles(QStringLiteral("ShareAddress=127.0.0.1:%1\r\n").arg(taken.serverPort()).toUtf8());
    Connect();
    ProgramProcess& kavelo = *programs.front();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        ClickShareItem();
        ASSERT_FALSE(WaitForWindow(kShareCaption).isEmpty());
        EXPECT_TRUE(WaitUntil(
            [&] { return kavelo.errors.count(QStringLiteral("is already in use")) == attempt; },
            kTimeoutMs))
            << kavelo.errors.toStdString();
    }
    EXPECT_FALSE(kavelo.errors.contains(QStringLiteral("sharing on")));
    SaveScreen(Path(QStringLiteral("out/share-error.png")));

    Focus(window);
    DesktopSession::Keys({QStringLiteral("alt+f"), QStringLiteral("Up"), QStringLiteral("Return")});
    EXPECT_EQ(kavelo.ExitCode(), 0) << kavelo.errors.toStdString();
}

} // namespace
