// kavelo-hub as its own process against pvrsim as its own process, under load and abuse: many
// viewers through a flood, many short visits, connections cut halfway, broken WebSocket frames,
// the PVR going away; and what it leaves on disk and in its log. Memory is read from
// /proc/PID/status, open files from /proc/PID/fd.
#include "profiles/profile_store.h"
#include "program_process.h"
#include "qt_print.h"
#include "wait_until.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWebSocket>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <deque>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <vector>

namespace {

constexpr int kTimeoutMs = 30000;

// A field of /proc/PID/status in kB, -1 when unreadable.
qint64 StatusKb(qint64 pid, const char* field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qint64 RssKb(qint64 pid)
{
    return StatusKb(pid, "VmRSS");
}

int OpenFiles(qint64 pid)
{
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator it(
             QStringLiteral("/proc/%1/fd").arg(pid).toStdString(), error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return error ? -1 : count;
}

// Lets the process's peak resident size start again from its present size.
bool ResetPeak(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

// pvrsim on a port of the system's choice (or a given one, to come back where it was).
class Pvrsim {
public:
    explicit Pvrsim(const QStringList& extra = {}, quint16 fixedPort = 0)
    {
        process.start(QStringLiteral(PVRSIM_PATH),
                      QStringList{QStringLiteral("--kavelo-port"), QString::number(fixedPort),
                                  QStringLiteral("--vfd-port"), QStringLiteral("0"),
                                  QStringLiteral("--fixed-clock")} +
                          extra);
        QByteArray out;
        const QRegularExpression line(QStringLiteral("^kavelo 127\\.0\\.0\\.1:(\\d+)$"),
                                      QRegularExpression::MultilineOption);
        WaitUntil(
            [&] {
                out += process.readAllStandardOutput();
                const auto match = line.match(QString::fromUtf8(out));
                if (match.hasMatch())
                    port = quint16(match.captured(1).toUInt());
                return port != 0 || process.state() == QProcess::NotRunning;
            },
            kTimeoutMs);
    }
    ~Pvrsim() { Stop(); }
    void Stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(kTimeoutMs)) {
            process.kill();
            process.waitForFinished(kTimeoutMs);
        }
    }

    QProcess process;
    quint16 port = 0;
};

// One HTTP request on a connection of its own; the status code (0: no answer) and the body.
std::pair<int, QByteArray> Http(quint16 port, const QByteArray& method, const QByteArray& path,
                                const QByteArray& headers = QByteArray())
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    socket.write(method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                 "\r\nContent-Length: 0\r\n" + headers + "\r\n");
    QByteArray in;
    qsizetype bodyAt = -1;
    qsizetype length = -1;
    WaitUntil(
        [&] {
            in += socket.readAll();
            if (bodyAt < 0 && (bodyAt = in.indexOf("\r\n\r\n")) >= 0) {
                bodyAt += 4;
                const auto match = QRegularExpression(QStringLiteral("\r\ncontent-length: *(\\d+)"),
                                                      QRegularExpression::CaseInsensitiveOption)
                                       .match(QString::fromLatin1(in.left(bodyAt)));
                length = match.hasMatch() ? match.captured(1).toLongLong() : 0;
            }
            return (bodyAt >= 0 && in.size() >= bodyAt + length) ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        },
        kTimeoutMs);
    socket.abort();
    if (bodyAt < 0 || !in.startsWith("HTTP/1.1 "))
        return {0, in};
    return {in.mid(9, 3).toInt(), in.mid(bodyAt, length)};
}

// A page's socket as a browser opens it: same origin, the token in the cookie. Keeps counts,
// not the messages, so that a long flood costs the test no memory.
class Viewer {
public:
    Viewer(quint16 port, const QByteArray& token)
        : socket(QStringLiteral("http://127.0.0.1:%1").arg(port))
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
            if (object.value(QLatin1String("type")).toString() == QLatin1String("status"))
                states.append(object.value(QLatin1String("state")).toString());
        });
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived,
                         [this](const QByteArray& message) {
                             ++pictures;
                             if (message.startsWith('\x02'))
                                 ++snapshots;
                         });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)));
        request.setRawHeader("Cookie", "kavelo_hub=" + token);
        socket.open(request);
    }

    QWebSocket socket;
    int pictures = 0;  // binary messages
    int snapshots = 0; // of which whole pictures
    QStringList states;
    bool closed = false;
};

// A WebSocket client written by hand, so that it can send what no proper client sends.
class RawViewer {
public:
    struct Frame {
        int opcode = -1;
        QByteArray payload;
    };

    // Opens the socket with a proper handshake; false unless the hub switched protocols.
    bool Open(quint16 port, const QByteArray& token)
    {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        socket.write("GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                     "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                     "Sec-WebSocket-Version: 13\r\nOrigin: http://127.0.0.1:" +
                     QByteArray::number(port) + "\r\nCookie: kavelo_hub=" + token + "\r\n\r\n");
        qsizetype end = -1;
        WaitUntil(
            [&] {
                in += socket.readAll();
                end = in.indexOf("\r\n\r\n");
                return end >= 0 || socket.state() == QAbstractSocket::UnconnectedState;
            },
            kTimeoutMs);
        if (end < 0 || !in.startsWith("HTTP/1.1 101"))
            return false;
        in.remove(0, end + 4);
        return true;
    }

    // A frame as a client sends it: masked unless told otherwise, the length as given when set.
    static QByteArray MakeFrame(quint8 first, const QByteArray& payload, bool masked = true,
                                std::optional<quint64> length = std::nullopt)
    {
        const quint64 n = length.value_or(quint64(payload.size()));
        QByteArray frame(1, char(first));
        const char maskBit = masked ? char(0x80) : char(0);
        if (n < 126 && !length) {
            frame += char(maskBit | char(n));
        } else if (n <= 0xFFFF && !length) {
            frame += char(maskBit | 126);
            frame += char(n >> 8);
            frame += char(n & 0xFF);
        } else {
            frame += char(maskBit | 127);
            for (int shift = 56; shift >= 0; shift -= 8)
                frame += char((n >> shift) & 0xFF);
        }
        QByteArray body = payload;
        if (masked) {
            const char key[4] = {0x12, 0x34, 0x56, 0x78};
            frame.append(key, 4);
            for (qsizetype i = 0; i < body.size(); ++i)
                body[i] = char(body[i] ^ key[i % 4]);
        }
        return frame + body;
    }

    // The next whole frame from the hub, if one comes in time.
    std::optional<Frame> Next()
    {
        WaitUntil(
            [&] {
                Pump();
                return !frames.empty() || socket.state() == QAbstractSocket::UnconnectedState;
            },
            kTimeoutMs);
        if (frames.empty())
            return std::nullopt;
        Frame frame = frames.front();
        frames.pop_front();
        return frame;
    }

    // Writes the bytes while the hub takes them and has not closed; the bytes written. Written
    // past Qt, which drops what came in once a write fails, and the hub's close frame with it.
    qint64 Stream(const QByteArray& data)
    {
        const int fd = int(socket.socketDescriptor());
        qint64 sent = 0;
        const auto closing = [&] {
            return std::any_of(frames.begin(), frames.end(),
                               [](const Frame& f) { return f.opcode == 8; });
        };
        WaitUntil(
            [&] {
                Pump();
                const ssize_t n = ::send(fd, data.constData() + sent,
                                         size_t(std::min<qint64>(data.size() - sent, 65536)),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0)
                    sent += n;
                return sent == data.size() || closing() || (n < 0 && errno != EAGAIN);
            },
            kTimeoutMs);
        return sent;
    }

    // The hub's close frame (code and reason), skipping what comes before it.
    std::optional<std::pair<int, QString>> CloseFrame()
    {
        while (const auto frame = Next()) {
            if (frame->opcode == 8) {
                const QByteArray& p = frame->payload;
                const int code = p.size() >= 2 ? (quint8(p[0]) << 8) | quint8(p[1]) : 0;
                return std::make_pair(code, QString::fromUtf8(p.mid(2)));
            }
        }
        return std::nullopt;
    }

    // Ends the connection with a reset, as a phone that loses its network does.
    void Reset()
    {
        const linger hard{1, 0};
        ::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        socket.abort();
    }

    QTcpSocket socket;

private:
    void Pump()
    {
        in += socket.readAll();
        while (const auto frame = Parse())
            frames.push_back(*frame);
    }
    std::optional<Frame> Parse()
    {
        if (in.size() < 2)
            return std::nullopt;
        quint64 length = quint8(in[1]) & 0x7F;
        qsizetype at = 2;
        if (length == 126) {
            if (in.size() < 4)
                return std::nullopt;
            length = (quint8(in[2]) << 8) | quint8(in[3]);
            at = 4;
        } else if (length == 127) {
            if (in.size() < 10)
                return std::nullopt;
            length = 0;
            for (int i = 2; i < 10; ++i)
                length = (length << 8) | quint8(in[i]);
            at = 10;
        }
        if (quint64(in.size() - at) < length)
            return std::nullopt;
        Frame frame{quint8(in[0]) & 0x0F, in.mid(at, qsizetype(length))};
        in.remove(0, at + qsizetype(length));
        return frame;
    }

    QByteArray in;
    std::deque<Frame> frames;
};

class HubReliability : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid() && runtime.isValid() && config.isValid());
        // A copy of its own, so that the profiles INI beside it is the test's.
        program = folder.filePath(QStringLiteral("kavelo-hub"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KAVELO_HUB_PATH), program));
    }

    QString IniPath() const { return folder.filePath(QStringLiteral("KaveloProfiles.ini")); }
    QString RegistryPath() const { return config.filePath(QStringLiteral("Sorbel/Kavelo.reg")); }

    void WriteIni(quint16 pvrPort)
    {
        QFile ini(IniPath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[ConnectionProfile_01]\r\nName=Simulator\r\n"
                                 "ToppyIP=127.0.0.1\r\nToppyPort=%1\r\n")
                      .arg(pvrPort)
                      .toUtf8());
    }

    // Starts the hub on a free port and reads its link; false when it printed none.
    // With openFiles, the hub runs under that limit of open files, as a user service does.
    bool StartHub(int openFiles = 0)
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove(QStringLiteral("DISPLAY"));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        const QStringList arguments{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")};
        if (openFiles > 0) {
            hub = std::make_unique<ProgramProcess>(
                QStringLiteral("/bin/sh"),
                QStringList{QStringLiteral("-c"),
                            QStringLiteral("ulimit -n %1 && exec \"$0\" \"$@\"").arg(openFiles),
                            program} +
                    arguments,
                e);
        } else {
            hub = std::make_unique<ProgramProcess>(program, arguments, e);
        }
        QUrl link;
        WaitUntil(
            [&] {
                out += hub->process.readAllStandardOutput();
                const auto match = QRegularExpression(QStringLiteral("^kavelo-hub: open (\\S+)$"),
                                                      QRegularExpression::MultilineOption)
                                       .match(QString::fromUtf8(out));
                if (match.hasMatch())
                    link = QUrl(match.captured(1));
                return link.isValid() || hub->process.state() == QProcess::NotRunning;
            },
            kTimeoutMs);
        token = QUrlQuery(link).queryItemValue(QStringLiteral("token")).toLatin1();
        port = quint16(link.port());
        return !token.isEmpty() && port != 0;
    }

    qint64 Pid() const { return hub->process.processId(); }

    QString State()
    {
        const auto [code, body] =
            Http(port, "GET", "/api/status", "Cookie: kavelo_hub=" + token + "\r\n");
        return code == 200
                   ? QJsonDocument::fromJson(body).object().value(QLatin1String("state")).toString()
                   : QString();
    }
    bool WaitForState(const QString& state)
    {
        return WaitUntil([&] { return State() == state; }, kTimeoutMs);
    }
    double BytesIn()
    {
        const auto [code, body] =
            Http(port, "GET", "/api/status", "Authorization: Bearer " + token + "\r\n");
        return QJsonDocument::fromJson(body).object().value(QLatin1String("bytesIn")).toDouble();
    }
    int PressKey(const QByteArray& name)
    {
        return Http(port, "POST", "/api/key/" + name, "Authorization: Bearer " + token + "\r\n")
            .first;
    }
    // The open files once the count has held still for a while (a connection just ended by a
    // client is closed by the hub a moment later).
    int SteadyOpenFiles()
    {
        int last = -1;
        int same = 0;
        QElapsedTimer clock;
        clock.start();
        WaitUntil(
            [&] {
                if (clock.elapsed() < 200)
                    return false;
                clock.restart();
                const int now = OpenFiles(Pid());
                same = now == last ? same + 1 : 0;
                last = now;
                return same == 5;
            },
            kTimeoutMs);
        return last;
    }
    // Open files once they have come to `count`, or the last count seen.
    int OpenFilesSettledAt(int count)
    {
        int now = -1;
        WaitUntil([&] { return (now = OpenFiles(Pid())) == count; }, kTimeoutMs);
        return now;
    }

    QTemporaryDir folder;
    QTemporaryDir runtime;
    QTemporaryDir config;
    QString program;
    std::unique_ptr<ProgramProcess> hub;
    QByteArray out; // all the hub wrote on standard output
    QByteArray token;
    quint16 port = 0;
};

TEST_F(HubReliability, BrokenFramesCloseThatViewerWithAReasonAndTheOthersGoOn)
{
    Pvrsim pvr;
    ASSERT_NE(pvr.port, 0);
    WriteIni(pvr.port);
    ASSERT_TRUE(StartHub()) << hub->errors.toStdString();
    ASSERT_TRUE(WaitForState(QStringLiteral("Connected"))) << hub->errors.toStdString();
    Viewer other(port, token);
    ASSERT_TRUE(WaitUntil([&] { return other.snapshots == 1; }, kTimeoutMs));
    const int files = SteadyOpenFiles();

    // Each would be harmless as a proper frame: what closes the socket is the framing alone.
    const QByteArray answer = R"({"type":"answer","id":99,"yes":false})";
    struct Case {
        const char* what;
        QByteArray frame;
        int closeCode;
    };
    const QList<Case> cases = {
        // Qt's WebSocket takes a client's unmasked frames: the hub's page rules close it (1008).
        {"unmasked", RawViewer::MakeFrame(0x81, "{}", false), 1008},
        {"reserved bits", RawViewer::MakeFrame(0x81 | 0x70, answer), 1002},
        {"unknown opcode", RawViewer::MakeFrame(0x83, answer), 1002},
        {"invalid UTF-8", RawViewer::MakeFrame(0x81, "{\"type\":\"text\",\"text\":\"\xC3\x28\"}"),
         1007},
        {"control frame over 125 bytes", RawViewer::MakeFrame(0x89, QByteArray(126, 'p')), 1002},
        {"length of 2^63", RawViewer::MakeFrame(0x82, QByteArray(), true, quint64(1) << 63), 1002},
    };
    // Each stays connected after the close frame, as a peer that never answers it: the hub
    // lets go of its end all the same.
    std::vector<std::unique_ptr<RawViewer>> closed;
    for (const Case& c : cases) {
        RawViewer& bad = *closed.emplace_back(std::make_unique<RawViewer>());
        ASSERT_TRUE(bad.Open(port, token)) << c.what;
        bad.socket.write(c.frame);
        const auto close = bad.CloseFrame();
        if (!close) {
            ADD_FAILURE() << c.what << ": no close frame";
            continue;
        }
        EXPECT_EQ(close->first, c.closeCode) << c.what;
        EXPECT_FALSE(close->second.isEmpty()) << c.what;
    }
    EXPECT_EQ(OpenFilesSettledAt(files), files);

    // A 10 MB message, in one frame or in many, is refused before the hub holds it: its
    // memory's peak stays far under the message's size.
    QByteArray inPieces;
    for (int i = 0; i < 160; ++i)
        inPieces += RawViewer::MakeFrame(i == 0     ? 0x01
                                         : i == 159 ? 0x80
                                                    : 0x00,
                                         QByteArray(64 * 1024, 'x'));
    for (const QByteArray& message :
         {RawViewer::MakeFrame(0x81, QByteArray(10 * 1024 * 1024, 'x')), inPieces}) {
        RawViewer big;
        ASSERT_TRUE(big.Open(port, token));
        while (const auto frame = big.Next()) {
            if (frame->opcode == 2)
                break;
        }
        ASSERT_TRUE(ResetPeak(Pid()));
        [[maybe_unused]] const qint64 before = RssKb(Pid());
        EXPECT_LT(big.Stream(message), message.size());
        const auto close = big.CloseFrame();
        ASSERT_TRUE(close);
        EXPECT_EQ(close->first, 1009);
        EXPECT_FALSE(close->second.isEmpty());
#ifndef KAVELO_SANITIZED
        EXPECT_LT(StatusKb(Pid(), "VmHWM") - before, 4 * 1024);
#endif
    }

    const int seen = other.pictures;
    ASSERT_EQ(PressKey("menu"), 200);
    EXPECT_TRUE(WaitUntil([&] { return other.pictures > seen; }, kTimeoutMs));
    EXPECT_FALSE(other.closed);
    EXPECT_EQ(OpenFilesSettledAt(files), files);
}

TEST_F(HubReliability, AViewerCutMidMessageLeavesTheOthersServed)
{
    // The flood keeps pictures coming, and makes the whole picture a newcomer gets far larger
    // than a socket's buffers.
    Pvrsim pvr(
        {QStringLiteral("--flood"), QStringLiteral("1000000"), QStringLiteral("--flood-prepared")});
    ASSERT_NE(pvr.port, 0);
    WriteIni(pvr.port);
    ASSERT_TRUE(StartHub()) << hub->errors.toStdString();
    ASSERT_TRUE(WaitForState(QStringLiteral("Connected"))) << hub->errors.toStdString();
    Viewer other(port, token);
    ASSERT_TRUE(WaitUntil([&] { return other.snapshots > 0; }, kTimeoutMs));
    const int files = SteadyOpenFiles();
    const auto otherGetsMore = [&] {
        const int seen = other.pictures;
        return WaitUntil([&] { return other.pictures > seen; }, kTimeoutMs);
    };

    // Half a frame: the hub waits for the rest without holding anyone else up.
    const QByteArray half = RawViewer::MakeFrame(0x81, QByteArray(200, 'a')).left(100);
    for (const bool reset : {false, true}) {
        RawViewer cut;
        ASSERT_TRUE(cut.Open(port, token));
        cut.socket.write(half);
        ASSERT_TRUE(WaitUntil([&] { return cut.socket.bytesToWrite() == 0; }));
        EXPECT_TRUE(otherGetsMore());
        EXPECT_EQ(State(), QStringLiteral("Connected"));
        EXPECT_EQ(cut.socket.state(), QAbstractSocket::ConnectedState);
        if (reset)
            cut.Reset();
        else
            cut.socket.disconnectFromHost();
    }
    // Gone while the hub sends the whole picture.
    for (int i = 0; i < 5; ++i) {
        RawViewer cut;
        ASSERT_TRUE(cut.Open(port, token));
        // The status and the Direct mode come first, then the picture.
        ASSERT_TRUE(cut.Next() && cut.Next());
        ASSERT_TRUE(WaitUntil([&] { return cut.socket.bytesAvailable() > 0; }, kTimeoutMs));
        cut.Reset();
    }
    // Gone halfway through a request, the upgrade or a plain one.
    for (const QByteArray request :
         {"GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upg",
          "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer "}) {
        RawViewer cut;
        cut.socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        cut.socket.write(request + token.left(5));
        ASSERT_TRUE(WaitUntil([&] { return cut.socket.bytesToWrite() == 0; }));
        EXPECT_EQ(State(), QStringLiteral("Connected"));
        cut.Reset();
    }

    EXPECT_TRUE(otherGetsMore());
    EXPECT_FALSE(other.closed);
    EXPECT_EQ(OpenFilesSettledAt(files), files);
}

TEST_F(HubReliability, TwentyViewersThroughAMinutesFloodAllStayFedAndMemoryStaysFlat)
{
    Pvrsim pvr(
        {QStringLiteral("--flood"), QStringLiteral("1000000"), QStringLiteral("--flood-prepared")});
    ASSERT_NE(pvr.port, 0);
    WriteIni(pvr.port);
    ASSERT_TRUE(StartHub()) << hub->errors.toStdString();
    ASSERT_TRUE(WaitForState(QStringLiteral("Connected"))) << hub->errors.toStdString();
    std::vector<std::unique_ptr<Viewer>> viewers;
    for (int i = 0; i < 20; ++i)
        viewers.push_back(std::make_unique<Viewer>(port, token));
    const auto allGotMore = [&](const std::vector<int>& seen) {
        for (size_t i = 0; i < viewers.size(); ++i) {
            if (viewers[i]->pictures <= seen[i])
                return false;
        }
        return true;
    };
    ASSERT_TRUE(
        WaitUntil([&] { return allGotMore(std::vector<int>(viewers.size(), 0)); }, kTimeoutMs));

    // Six rounds of ten seconds; in each, every viewer gets more pictures. The resident size is
    // read twice a second.
    constexpr int kRounds = 6;
    constexpr qint64 kRoundMs = 10000;
    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<qint64, qint64>> rss; // ms since the start, kB
    [[maybe_unused]] double bytesInEarly = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<int> seen;
        for (const auto& viewer : viewers)
            seen.push_back(viewer->pictures);
        WaitUntil(
            [&] {
                if (rss.empty() || clock.elapsed() - rss.back().first >= 500)
                    rss.emplace_back(clock.elapsed(), RssKb(Pid()));
                return clock.elapsed() >= (round + 1) * kRoundMs;
            },
            2 * kRoundMs);
        EXPECT_TRUE(WaitUntil([&] { return allGotMore(seen); }, kTimeoutMs)) << "round " << round;
        if (round == 1)
            bytesInEarly = BytesIn();
    }
    [[maybe_unused]] const double bytesInLate = BytesIn();
    for (const auto& viewer : viewers) {
        EXPECT_FALSE(viewer->closed);
        EXPECT_EQ(viewer->states, QStringList{QStringLiteral("Connected")});
    }

    // Flat: the median resident size of the last round within kBoundKb of that of the first
    // rounds (after the start-up). The viewers' queues make it swing by some 20 MB within a
    // round (4 MB a viewer at most); the medians of a round were 116 and 121 MB on the machine
    // that chose the bound. A leak of a sixteenth of what the PVR sends fails it: a copy of each
    // update kept would be all of it, a copy for each viewer twenty times that; hence the check
    // that the hub took in at least 16 bounds in between (8.8 GB there).
    [[maybe_unused]] constexpr qint64 kBoundKb = 32 * 1024;
    const auto median = [&](qint64 fromMs, qint64 toMs) {
        std::vector<qint64> kb;
        for (const auto& [ms, value] : rss) {
            if (ms >= fromMs && ms < toMs && value > 0)
                kb.push_back(value);
        }
        std::sort(kb.begin(), kb.end());
        return kb.empty() ? -1 : kb[kb.size() / 2];
    };
    const qint64 early = median(5000, 2 * kRoundMs);
    const qint64 late = median((kRounds - 1) * kRoundMs, kRounds * kRoundMs + kTimeoutMs);
    ASSERT_GT(early, 0);
    ASSERT_GT(late, 0);
#ifndef KAVELO_SANITIZED
    EXPECT_GE(bytesInLate - bytesInEarly, 16.0 * kBoundKb * 1024);
    EXPECT_LE(late, early + kBoundKb) << "kB at the start " << early << ", at the end " << late;
#endif
}

TEST_F(HubReliability, AThousandVisitsLeaveNoOpenFileAndNoMemoryBehind)
{
    Pvrsim pvr;
    ASSERT_NE(pvr.port, 0);
    WriteIni(pvr.port);
    ASSERT_TRUE(StartHub()) << hub->errors.toStdString();
    ASSERT_TRUE(WaitForState(QStringLiteral("Connected"))) << hub->errors.toStdString();
    const int files = SteadyOpenFiles();

    // Ten pages at a time: each opens its socket, reads the first message or the whole
    // picture, and goes, closing properly or cutting the connection; the page's files and the
    // status are fetched between.
    const QByteArray cookie = "Cookie: kavelo_hub=" + token + "\r\n";
    int visits = 0;
    const auto visitTen = [&] {
        std::vector<std::unique_ptr<Viewer>> pages;
        for (int i = 0; i < 10; ++i)
            pages.push_back(std::make_unique<Viewer>(port, token));
        for (size_t i = 0; i < pages.size(); ++i) {
            Viewer& page = *pages[i];
            const bool whole = i % 2 == 0;
            ASSERT_TRUE(WaitUntil(
                [&] { return whole ? page.snapshots > 0 : !page.states.isEmpty(); }, kTimeoutMs))
                << visits;
            if (i % 3 == 0) {
                page.socket.abort();
            } else {
                page.socket.close();
                ASSERT_TRUE(WaitUntil([&] { return page.closed; }, kTimeoutMs)) << visits;
            }
            ++visits;
        }
        for (const QByteArray path : {"/", "/hub.js", "/api/status"})
            ASSERT_EQ(Http(port, "GET", path, cookie).first, 200) << path.constData();
    };

    for (int i = 0; i < 10; ++i)
        visitTen();
    [[maybe_unused]] const qint64 before = OpenFilesSettledAt(files) == files ? RssKb(Pid()) : -1;
    while (visits < 1000 && !HasFatalFailure())
        visitTen();
    ASSERT_EQ(visits, 1000);
    EXPECT_EQ(OpenFilesSettledAt(files), files);
#ifndef KAVELO_SANITIZED
    // Flat: within 2 MB over the last 900 visits, which the first hundred left within 0.1 MB
    // where the bound was chosen; a page's socket or viewer left behind (a few kB each) fails
    // it.
    ASSERT_GT(before, 0);
    EXPECT_LE(RssKb(Pid()), before + 2 * 1024) << "kB after the first hundred visits " << before;
#endif
}

// What a stranger sends in a body is not read before the answer: a hundred MiB offered in
// every way leave the hub's peak memory where it was.
TEST_F(HubReliability, BodiesAreRefusedBeforeTheyAreRead)
{
    Pvrsim pvr;
    ASSERT_NE(pvr.port, 0);
    WriteIni(pvr.port);
    ASSERT_TRUE(StartHub()) << hub->errors.toStdString();
    ASSERT_TRUE(WaitForState(QStringLiteral("Connected"))) << hub->errors.toStdString();
    const int files = SteadyOpenFiles();
    constexpr qint64 kOffered = 100 * 1024 * 1024;
    const QByteArray bearer = "Authorization: Bearer " + token + "\r\n";
    struct Case {
        const char* what;
        QByteArray head;
        QByteArray status;
    };
    const QList<Case> cases = {
        {"no token", "POST /api/text HTTP/1.1\r\nContent-Length: 104857600\r\n\r\n", "401"},
        {"no token, no such page", "POST /nowhere HTTP/1.1\r\nContent-Length: 104857600\r\n\r\n",
         "401"},
        {"no token, endless", "POST /api/status HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
         "401"},
        {"token, too long",
         "POST /api/text HTTP/1.1\r\n" + bearer + "Content-Length: 104857600\r\n\r\n", "413"},
        {"token, endless",
         "POST /api/text HTTP/1.1\r\n" + bearer + "Transfer-Encoding: chunked\r\n\r\n", "413"},
    };
    ASSERT_TRUE(ResetPeak(Pid()));
    const qint64 before = StatusKb(Pid(), "VmHWM");
    for (const Case& c : cases) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(socket.waitForConnected(kTimeoutMs)) << c.what;
        socket.write(c.head);
        const bool chunked = c.head.contains("chunked");
        const QByteArray piece =
            chunked ? "10000\r\n" + QByteArray(0x10000, 'x') + "\r\n" : QByteArray(256 * 1024, 'x');
        qint64 offered = 0;
        QByteArray answer;
        // The body goes on as fast as the hub takes it, until the hub ends the connection.
        WaitUntil(
            [&] {
                answer += socket.readAll();
                if (socket.state() != QAbstractSocket::ConnectedState)
                    return true;
                while (offered < kOffered && socket.bytesToWrite() < 1024 * 1024) {
                    socket.write(piece);
                    offered += piece.size();
                }
                return false;
            },
            kTimeoutMs);
        answer += socket.readAll();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + c.status))
            << c.what << ": " << answer.left(60).constData();
        EXPECT_NE(socket.state(), QAbstractSocket::ConnectedState) << c.what;
    }
    [[maybe_unused]] const qint64 peak = StatusKb(Pid(), "VmHWM");
#ifndef KAVELO_SANITIZED
    EXPECT_LT(peak - before, 4 * 1024) << "kB before " << before << ", peak " << peak;
#endif
    // Nothing of those connections is left.
    EXPECT_EQ(OpenFilesSettledAt(files), files);
}

// A user service has 1,024 files at most: idle connections by the thousand leave room for the
// owner's page, and for the session with the PVR.
TEST_F(HubReliability, IdleConnectionsDoNotLockTheOwnerOut)
{
    rlimit ownLimit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &ownLimit), 0);
    if (ownLimit.rlim_cur < 2048 && ownLimit.rlim_max >= 2048) {
        ownLimit.rlim_cur = 2048;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &ownLimit), 0);
    }
    if (ownLimit.rlim_cur < 2048)
        GTEST_SKIP() << "this test needs 2,048 open files of its own";
    auto pvr = std::make_unique<Pvrsim>();
    const quint16 pvrPort = pvr->port;
    ASSERT_NE(pvrPort, 0);
    WriteIni(pvrPort);
    ASSERT_TRUE(StartHub(1024)) << hub->errors.toStdString();
    ASSERT_TRUE(WaitForState(QStringLiteral("Connected"))) << hub->errors.toStdString();
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 1100; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    // All connected (some dropped again by the hub since) before the owner comes.
    WaitUntil(
        [&] {
            return std::all_of(idle.begin(), idle.end(), [](const auto& s) {
                return s->state() != QAbstractSocket::ConnectingState &&
                       s->state() != QAbstractSocket::HostLookupState;
            });
        },
        kTimeoutMs);
    EXPECT_LT(OpenFiles(Pid()), 1024 - 800);

    // Within a second; the sanitizers make the hub three times slower.
#ifdef KAVELO_SANITIZED
    constexpr int kWithinMs = 3000;
#else
    constexpr int kWithinMs = 1000;
#endif
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(State(), QStringLiteral("Connected"));
    EXPECT_LT(clock.elapsed(), kWithinMs);
    clock.restart();
    Viewer viewer(port, token);
    EXPECT_TRUE(WaitUntil([&] { return viewer.snapshots == 1; }, kWithinMs))
        << "after " << clock.elapsed() << " ms";

    // The PVR drops its session meanwhile: the hub has the file it needs to come back.
    pvr->Stop();
    ASSERT_TRUE(WaitUntil([&] { return viewer.states.contains(QStringLiteral("Reconnecting")); },
                          kTimeoutMs));
    pvr = std::make_unique<Pvrsim>(QStringList(), pvrPort);
    ASSERT_EQ(pvr->port, pvrPort);
    EXPECT_TRUE(
        WaitUntil([&] { return viewer.states.last() == QStringLiteral("Connected"); }, kTimeoutMs))
        << hub->errors.toStdString();
    EXPECT_FALSE(viewer.closed);
}

TEST_F(HubReliability, ViewersStayThroughThePvrGoingAwayAndComingBack)
{
    auto pvr = std::make_unique<Pvrsim>();
    const quint16 pvrPort = pvr->port;
    ASSERT_NE(pvrPort, 0);
    WriteIni(pvrPort);
    ASSERT_TRUE(StartHub()) << hub->errors.toStdString();
    ASSERT_TRUE(WaitForState(QStringLiteral("Connected"))) << hub->errors.toStdString();
    std::vector<std::unique_ptr<Viewer>> viewers;
    for (int i = 0; i < 3; ++i)
        viewers.push_back(std::make_unique<Viewer>(port, token));
    const auto all = [&](const std::function<bool(const Viewer&)>& condition) {
        return std::all_of(viewers.begin(), viewers.end(),
                           [&](const auto& viewer) { return condition(*viewer); });
    };
    ASSERT_TRUE(WaitUntil([&] { return all([](const Viewer& v) { return v.snapshots == 1; }); },
                          kTimeoutMs));
    const int files = SteadyOpenFiles();

    pvr->Stop();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return all(
                [](const Viewer& v) { return v.states.contains(QStringLiteral("Reconnecting")); });
        },
        kTimeoutMs))
        << hub->errors.toStdString();
    pvr = std::make_unique<Pvrsim>(QStringList(), pvrPort);
    ASSERT_EQ(pvr->port, pvrPort);
    // Back: the status says so and a whole new picture follows, with changes after it.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return all([](const Viewer& v) {
                return v.states.last() == QStringLiteral("Connected") && v.snapshots >= 2;
            });
        },
        kTimeoutMs))
        << hub->errors.toStdString();
    std::vector<int> seen;
    for (const auto& viewer : viewers)
        seen.push_back(viewer->pictures);
    ASSERT_EQ(PressKey("menu"), 200);
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (size_t i = 0; i < viewers.size(); ++i) {
                if (viewers[i]->pictures <= seen[i])
                    return false;
            }
            return true;
        },
        kTimeoutMs));
    EXPECT_TRUE(all([](const Viewer& v) { return !v.closed; }));
    // The lost session's socket is gone with it.
    EXPECT_EQ(OpenFilesSettledAt(files), files);
}

TEST_F(HubReliability, TheProfilesAreOnlyReadAndTheTokenStaysOutOfTheLog)
{
    // A port where the PVR is not yet: the hub starts by failing to reach it.
    quint16 pvrPort = 0;
    {
        Pvrsim probe;
        pvrPort = probe.port;
    }
    ASSERT_NE(pvrPort, 0);
    const QDateTime old = QDateTime::currentDateTime().addYears(-1);
    const auto names = [](const QString& path) {
        QStringList list = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                QDir::NoDotAndDotDot);
        list.sort();
        return list;
    };
    const QString sorbel = config.filePath(QStringLiteral("Sorbel"));
    for (const bool registry : {false, true}) {
        SCOPED_TRACE(registry ? "registry" : "INI");
        QString store;
        if (registry) {
            ASSERT_TRUE(QFile::remove(IniPath()));
            ConnectionProfile profile;
            profile.profileName = QStringLiteral("Simulator");
            profile.toppyIp = QStringLiteral("127.0.0.1");
            profile.toppyPort = pvrPort;
            ProfileStore writer(IniPath(), RegistryPath());
            writer.SetProfiles({profile});
            ASSERT_TRUE(writer.SaveAllProfiles());
            store = RegistryPath();
        } else {
            WriteIni(pvrPort);
            store = IniPath();
        }
        {
            QFile file(store);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        const QByteArray bytes = [&] {
            QFile file(store);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        const QDateTime mtime = QFileInfo(store).lastModified();
        const QStringList programFolder = names(folder.path());
        QStringList configFolder = names(sorbel);

        out.clear();
        ASSERT_TRUE(StartHub()) << hub->errors.toStdString();
        ASSERT_TRUE(hub->Says(QStringLiteral("Waiting for Kavelo"))) << hub->errors.toStdString();
        auto pvr = std::make_unique<Pvrsim>(QStringList(), pvrPort);
        ASSERT_TRUE(WaitForState(QStringLiteral("Connected"))) << hub->errors.toStdString();
        pvr.reset();
        ASSERT_TRUE(WaitForState(QStringLiteral("Reconnecting"))) << hub->errors.toStdString();
        pvr = std::make_unique<Pvrsim>(QStringList(), pvrPort);
        ASSERT_TRUE(WaitForState(QStringLiteral("Connected"))) << hub->errors.toStdString();

        // Wrong tokens everywhere they are taken, then the right one.
        const QByteArray wrong = QByteArray(token).replace(0, 4, "beef");
        EXPECT_EQ(Http(port, "GET", "/api/status", "Authorization: Bearer " + wrong + "\r\n").first,
                  401);
        EXPECT_EQ(Http(port, "GET", "/?token=" + wrong).first, 401);
        EXPECT_EQ(Http(port, "GET", "/api/status", "Cookie: kavelo_hub=" + wrong + "\r\n").first,
                  401);
        RawViewer refused;
        EXPECT_FALSE(refused.Open(port, wrong));
        EXPECT_EQ(Http(port, "GET", "/?token=" + token).first, 303);
        EXPECT_EQ(PressKey("menu"), 200);
        Viewer viewer(port, token);
        ASSERT_TRUE(WaitUntil([&] { return viewer.snapshots > 0; }, kTimeoutMs));

        ::kill(Pid(), SIGTERM);
        ASSERT_EQ(hub->ExitCode(), 0) << hub->errors.toStdString();
        out += hub->process.readAllStandardOutput();

        EXPECT_EQ(QFileInfo(store).lastModified(), mtime);
        QFile file(store);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes);
        EXPECT_EQ(names(folder.path()), programFolder);
        if (!configFolder.contains(QStringLiteral("kavelo-hub.token")))
            configFolder.append(QStringLiteral("kavelo-hub.token"));
        configFolder.sort();
        EXPECT_EQ(names(sorbel), configFolder);

        // The log tells of all that, without the token; standard output holds it once, in the
        // link.
        EXPECT_TRUE(hub->errors.contains(QStringLiteral("Reconnecting")));
        EXPECT_FALSE(hub->errors.contains(QString::fromLatin1(token), Qt::CaseInsensitive))
            << hub->errors.toStdString();
        EXPECT_EQ(out.count(token), 1) << out.constData();
        EXPECT_TRUE(out.startsWith("kavelo-hub: open http://127.0.0.1:" + QByteArray::number(port) +
                                   "/?token=" + token + "\n"))
            << out.constData();
    }
}

} // namespace
