// kavelo-hub as its viewers meet it, as ratios against baselines measured in the same run:
//   bytes: what one viewer receives for a typical full OSD update (WebSocket framing included)
//     vs what the PVR sent for it;
//   processor time: the hub's utime + stime per update with 20 viewers vs with 1;
//   latency: from the hub reading an update to the last of 20 viewers' sockets having it (written
//     to the system), vs the session's own decode and draw of the same update;
//   memory: the hub's peak resident memory with 20 viewers vs 1, and during a flood with one
//     viewer that never reads vs with none.
// The real kavelo-hub and pvrsim processes run for all but the latency, which needs the hub's own
// moment of reading: an in-process HubSession and HubServer against pvrsim. Viewers are WebSocket
// clients of their own on one thread, which read everything at once and only count it, so that
// they are never what holds the hub back. Updates are typical OSD pictures sent whole (pvrsim
// --full-updates: the menu of session_bench's typical OSD, its cursor stepping between the first
// two entries), one at a time, each after every viewer has the one before.
// Environment: KAVELO_BENCH_HUB_ROUNDS (default 3), KAVELO_BENCH_HUB_UPDATES (default 200),
// KAVELO_BENCH_HUB_FLOOD_SECONDS (default 4), KAVELO_BENCH_HUB_LATENCY_UPDATES (default 40).
#include "bench_figures.h"
#include "block_encoder.h"
#include "hub/hub_server.h"
#include "hub/hub_session.h"
#include "osd_model.h"
#include "osd_renderer.h"
#include "platform/tick_clock.h"
#include "protocol/protocol.h"
#include "session/receive_buffer.h"
#include "session/screen.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace kavelo;

namespace {

constexpr int kTimeoutMs = 20000;
constexpr int kLastBlock = kBlockCount - 1;

qint64 NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int EnvOr(const char* name, int fallback)
{
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

// Runs the event loop until `done` holds or the time is out; looks every millisecond, so that a
// condition met on another thread is seen without a busy loop. `done` may run an event loop of
// its own: the next look is armed only after it returned.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = kTimeoutMs)
{
    if (done())
        return true;
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    poll.setSingleShot(true);
    bool met = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        met = done();
        if (met || timer.elapsed() > timeoutMs)
            loop.quit();
        else
            poll.start();
    });
    poll.start();
    loop.exec();
    return met;
}

// One viewer: a WebSocket client on a plain socket, upgraded with the token's cookie and the
// hub's own origin as the page is. It reads everything and counts: the bytes of the frames of
// block messages, and the whole pictures (a block message holding the last OSD block).
class Viewer {
public:
    ~Viewer()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // Blocking; run it off the thread of an in-process hub.
    bool Open(quint16 port, const QByteArray& token, QString* error)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval timeout{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            *error = QStringLiteral("cannot connect: %1").arg(strerror(errno));
            return false;
        }
        QByteArray key(16, Qt::Uninitialized);
        for (char& c : key)
            c = char(QRandomGenerator::global()->bounded(256));
        const QByteArray host = "127.0.0.1:" + QByteArray::number(port);
        const QByteArray request = "GET /ws HTTP/1.1\r\nHost: " + host +
                                   "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                   "Sec-WebSocket-Key: " +
                                   key.toBase64() +
                                   "\r\nSec-WebSocket-Version: 13\r\nOrigin: http://" + host +
                                   "\r\nCookie: kavelo_hub=" + token + "\r\n\r\n";
        if (!SendAll(request)) {
            *error = QStringLiteral("cannot send the upgrade");
            return false;
        }
        QByteArray answer;
        char buffer[4096];
        while (!answer.contains("\r\n\r\n")) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                *error = QStringLiteral("no answer to the upgrade");
                return false;
            }
            answer.append(buffer, n);
        }
        if (!answer.startsWith("HTTP/1.1 101")) {
            *error = QStringLiteral("upgrade refused: ") + QString::fromUtf8(answer.left(200));
            return false;
        }
        const qsizetype end = answer.indexOf("\r\n\r\n") + 4;
        Feed(answer.constData() + end, size_t(answer.size() - end), NowNs());
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        return true;
    }

    // A text message as the page sends it: one masked frame.
    bool SendText(const QByteArray& text)
    {
        QByteArray frame;
        frame.append(char(0x81));
        frame.append(char(0x80 | text.size())); // the page's key messages are short
        const char mask[4] = {0x12, 0x34, 0x56, 0x78};
        frame.append(mask, 4);
        for (qsizetype i = 0; i < text.size(); ++i)
            frame.append(char(text[i] ^ mask[i % 4]));
        return SendAll(frame);
    }

    // Takes what the socket holds; false once it is closed.
    bool ReadAvailable(std::vector<char>& scratch)
    {
        for (;;) {
            const ssize_t n = ::recv(fd, scratch.data(), scratch.size(), 0);
            if (n > 0) {
                Feed(scratch.data(), size_t(n), NowNs());
                continue;
            }
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }

    int fd = -1;
    std::atomic<qint64> blockWireBytes{0}; // frames of block messages, headers included
    std::atomic<qint64> blockMessages{0};
    std::atomic<qint64> wholePictures{0};
    std::atomic<qint64> lastPictureNs{0};

private:
    bool SendAll(const QByteArray& bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n =
                ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    void Feed(const char* p, size_t n, qint64 now)
    {
        while (n > 0) {
            if (payloadLeft == 0) {
                header[headerHave++] = quint8(*p++);
                --n;
                if (headerHave < 2)
                    continue;
                const int length7 = header[1] & 0x7F;
                const int need = 2 +
                                 (length7 == 126   ? 2
                                  : length7 == 127 ? 8
                                                   : 0) +
                                 (header[1] & 0x80 ? 4 : 0);
                if (headerHave < need)
                    continue;
                quint64 length = quint64(length7);
                if (length7 == 126)
                    length = quint64(header[2]) << 8 | header[3];
                else if (length7 == 127)
                    for (int i = 0; i < 8; ++i)
                        length = length << 8 | header[2 + i];
                const int opcode = header[0] & 0x0F;
                frameFin = header[0] & 0x80;
                control = opcode >= 8;
                if (opcode == 1 || opcode == 2) {
                    messageBinary = opcode == 2;
                    messageType = -1;
                    messageOffset = 0;
                    sawLastBlock = false;
                    blockHeaderHave = 0;
                    blockSkip = 0;
                }
                frameHeaderBytes = headerHave;
                headerCounted = false;
                headerHave = 0;
                payloadLeft = length;
                if (payloadLeft == 0)
                    EndFrame(now);
                continue;
            }
            const size_t take = size_t(std::min<quint64>(n, payloadLeft));
            if (!control && messageBinary)
                Payload(p, take);
            p += take;
            n -= take;
            payloadLeft -= take;
            if (payloadLeft == 0)
                EndFrame(now);
        }
    }

    void Payload(const char* p, size_t n)
    {
        if (messageType < 0)
            messageType = quint8(p[0]);
        if (messageType != 1)
            return;
        if (!headerCounted) {
            blockWireBytes += frameHeaderBytes;
            headerCounted = true;
        }
        blockWireBytes += qint64(n);
        for (size_t i = 0; i < n;) {
            if (messageOffset++ == 0) { // the type byte
                ++i;
                continue;
            }
            if (blockSkip > 0) {
                const size_t skip = std::min<size_t>(blockSkip, n - i);
                blockSkip -= skip;
                messageOffset += skip - 1;
                i += skip;
                continue;
            }
            blockHeader[blockHeaderHave++] = quint8(p[i++]);
            if (blockHeaderHave == 4) {
                const int id = blockHeader[0] | blockHeader[1] << 8;
                blockSkip = size_t(blockHeader[2] | blockHeader[3] << 8) * 4;
                blockHeaderHave = 0;
                if (id == kLastBlock)
                    sawLastBlock = true;
            }
        }
    }

    void EndFrame(qint64 now)
    {
        if (control || !frameFin || !messageBinary || messageType != 1)
            return;
        ++blockMessages;
        if (sawLastBlock) {
            lastPictureNs = now;
            ++wholePictures;
        }
    }

    quint8 header[14] = {};
    int headerHave = 0;
    int frameHeaderBytes = 0;
    quint64 payloadLeft = 0;
    bool frameFin = false;
    bool control = false;
    bool headerCounted = false;
    bool messageBinary = false;
    int messageType = -1;
    qint64 messageOffset = 0;
    quint8 blockHeader[4] = {};
    int blockHeaderHave = 0;
    size_t blockSkip = 0;
    bool sawLastBlock = false;
};

// The viewers, opened off the calling thread (which may be the hub's) and then read on a thread
// of their own; a viewer left out of `readers` never reads.
class Viewers {
public:
    ~Viewers() { Stop(); }

    bool Open(int count, quint16 port, const QByteArray& token)
    {
        for (int i = 0; i < count; ++i)
            list.push_back(std::make_unique<Viewer>());
        std::atomic<bool> done{false};
        QString error;
        std::thread opener([&] {
            for (auto& viewer : list)
                if (!viewer->Open(port, token, &error))
                    break;
            done = true;
        });
        WaitFor([&] { return done.load(); }, 60000);
        opener.join();
        if (!error.isEmpty()) {
            std::cerr << "viewer: " << error.toStdString() << std::endl;
            return false;
        }
        return true;
    }

    void StartReading(int readers)
    {
        stop = false;
        reader = std::thread([this, readers] {
            std::vector<char> scratch(256 * 1024);
            std::vector<pollfd> fds;
            for (int i = 0; i < readers; ++i)
                fds.push_back({list[size_t(i)]->fd, POLLIN, 0});
            while (!stop) {
                if (::poll(fds.data(), fds.size(), 20) <= 0)
                    continue;
                for (size_t i = 0; i < fds.size(); ++i)
                    if (fds[i].revents && !list[i]->ReadAvailable(scratch))
                        fds[i].fd = -1; // closed: poll leaves it alone
            }
        });
    }

    void Stop()
    {
        stop = true;
        if (reader.joinable())
            reader.join();
    }

    bool AllHave(qint64 pictures, int readers) const
    {
        for (int i = 0; i < readers; ++i)
            if (list[size_t(i)]->wholePictures < pictures)
                return false;
        return true;
    }

    qint64 LastPictureNs(int readers) const
    {
        qint64 last = 0;
        for (int i = 0; i < readers; ++i)
            last = std::max(last, list[size_t(i)]->lastPictureNs.load());
        return last;
    }

    std::vector<std::unique_ptr<Viewer>> list;

private:
    std::thread reader;
    std::atomic<bool> stop{false};
};

QByteArray KeyMessage(const char* type, quint32 code)
{
    return QByteArray("{\"type\":\"") + type + "\",\"code\":\"0x" +
           QByteArray::number(code, 16).toUpper() + "\"}";
}

void Terminate(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// pvrsim on ports the system chooses.
class Pvrsim {
public:
    bool Start(const QStringList& extra)
    {
        process.start(QStringLiteral(PVRSIM_PATH),
                      QStringList{QStringLiteral("--kavelo-port"), QStringLiteral("0"),
                                  QStringLiteral("--vfd-port"), QStringLiteral("0")} +
                          extra);
        if (!process.waitForStarted(kTimeoutMs))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kTimeoutMs) {
            while (process.canReadLine()) {
                const QByteArray line = process.readLine().trimmed();
                if (line.startsWith("kavelo 127.0.0.1:")) {
                    port = quint16(line.mid(line.lastIndexOf(':') + 1).toUInt());
                    return true;
                }
            }
            process.waitForReadyRead(200);
        }
        return false;
    }
    ~Pvrsim() { Terminate(process); }

    QProcess process;
    quint16 port = 0;
};

// utime + stime of a process, in seconds: counted in clock ticks (10 ms).
double CpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may hold spaces, start with the state (field 3).
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// The same time to the nanosecond, as the scheduler counts it for each of the process's threads:
// a few hundred updates of under a millisecond each are too few ticks for the figure above.
double RunSeconds(qint64 pid)
{
    qint64 ns = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly))
            ns += schedstat.readAll().split(' ').value(0).toLongLong();
    }
    return ns / 1e9;
}

// kavelo-hub in a folder of its own with a profile for pvrsim beside it.
class HubProcess {
public:
    bool Start(quint16 pvrPort)
    {
        if (!folder.isValid() || !config.isValid() || !runtime.isValid())
            return false;
        const QString program = folder.filePath(QStringLiteral("kavelo-hub"));
        if (!QFile::copy(QStringLiteral(KAVELO_HUB_PATH), program))
            return false;
        QFile ini(folder.filePath(QStringLiteral("KaveloProfiles.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        ini.write(QStringLiteral("[ConnectionProfile_01]\r\nName=Simulator\r\nToppyIP=127.0.0.1\r\n"
                                 "ToppyPort=%1\r\n")
                      .arg(pvrPort)
                      .toUtf8());
        ini.close();
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove(QStringLiteral("DISPLAY"));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        process.setProcessEnvironment(e);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
        if (!process.waitForStarted(kTimeoutMs))
            return false;
        QByteArray out;
        static const QRegularExpression linkLine(QStringLiteral("kavelo-hub: open (\\S+)"));
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kTimeoutMs && process.state() == QProcess::Running) {
            process.waitForReadyRead(200);
            out += process.readAllStandardOutput();
            const auto match = linkLine.match(QString::fromUtf8(out));
            if (match.hasMatch()) {
                const QUrl link(match.captured(1));
                token = QUrlQuery(link).queryItemValue(QStringLiteral("token")).toLatin1();
                port = quint16(link.port());
                return WaitFor([this] { return State() == QLatin1String("Connected"); });
            }
        }
        return false;
    }
    ~HubProcess() { Terminate(process); }

    QJsonObject Status()
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/status").arg(port)));
        request.setRawHeader("Authorization", "Bearer " + token);
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        WaitFor([&] { return reply->isFinished(); });
        return QJsonDocument::fromJson(reply->readAll()).object();
    }
    QString State() { return Status().value(QLatin1String("state")).toString(); }
    qint64 BytesIn() { return qint64(Status().value(QLatin1String("bytesIn")).toDouble()); }
    qint64 Pid() const { return process.processId(); }

    QTemporaryDir folder;
    QTemporaryDir config;
    QTemporaryDir runtime;
    QProcess process;
    QNetworkAccessManager network;
    QByteArray token;
    quint16 port = 0;
};

// The keys that step the menu's cursor, taking turns: each changes the picture, which pvrsim
// --full-updates sends whole.
quint32 StepKey(int i)
{
    return i % 2 ? pvrkey::kRingUp : pvrkey::kRingDown;
}

struct PacedResult {
    double cpuPerUpdate = -1; // seconds
    qint64 peakKb = -1;
    double bytesVsPvr = -1; // the first viewer's
};

// The real hub and pvrsim; `viewers` watch while the first of them taps keys, one typical OSD
// update at a time.
PacedResult RunPaced(int viewerCount, int updates)
{
    PacedResult result;
    Pvrsim sim;
    HubProcess hub;
    if (!sim.Start({QStringLiteral("--full-updates"), QStringLiteral("--fixed-clock")}) ||
        !hub.Start(sim.port)) {
        std::cerr << "paced: pvrsim or kavelo-hub did not start or connect" << std::endl;
        return result;
    }
    Viewers viewers;
    if (!viewers.Open(viewerCount, hub.port, hub.token))
        return result;
    viewers.StartReading(viewerCount);
    Viewer& first = *viewers.list.front();
    auto tap = [&](quint32 code, qint64 pictures) {
        return first.SendText(KeyMessage("press", code)) &&
               first.SendText(KeyMessage("release", code)) &&
               WaitFor([&] { return viewers.AllHave(pictures, viewerCount); }, 10000);
    };
    // The menu, as the typical OSD shows it.
    if (!tap(pvrkey::kMenu, 1)) {
        std::cerr << "paced: the menu did not reach every viewer" << std::endl;
        return result;
    }
    if (qEnvironmentVariableIsSet("KAVELO_BENCH_HUB_SHOW_PID"))
        std::cout << "paced: kavelo-hub " << hub.Pid() << std::endl;
    const qint64 bytesIn0 = hub.BytesIn();
    const qint64 wire0 = first.blockWireBytes;
    const double cpu0 = CpuSeconds(hub.Pid());
    const double run0 = RunSeconds(hub.Pid());
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < updates; ++i) {
        if (!tap(StepKey(i), 2 + i)) {
            std::cerr << "paced: update " << i << " did not reach every viewer" << std::endl;
            return result;
        }
    }
    const double run1 = RunSeconds(hub.Pid());
    const double cpu1 = CpuSeconds(hub.Pid());
    const qint64 wire1 = first.blockWireBytes;
    const qint64 bytesIn1 = hub.BytesIn();
    result.peakKb = StatusKb(hub.Pid(), "VmHWM:");
    result.cpuPerUpdate = (run1 - run0) / updates;
    result.bytesVsPvr = double(wire1 - wire0) / double(bytesIn1 - bytesIn0);
    std::cout << "paced, " << viewerCount << " viewer(s): " << updates << " updates, "
              << (bytesIn1 - bytesIn0) / updates << " bytes each from the PVR, "
              << (wire1 - wire0) / updates << " to a viewer in "
              << double(first.blockMessages) / (updates + 1) << " messages; hub processor time "
              << result.cpuPerUpdate * 1e6
              << " us per update (utime + stime: " << (cpu1 - cpu0) / updates * 1e6
              << "); peak resident " << result.peakKb << " KiB; " << wall.elapsed() << " ms in all"
              << std::endl;
    return result;
}

// The real hub during pvrsim's flood of full-screen updates, with one viewer that upgrades and
// then never reads, or with none: its peak resident memory in KiB.
qint64 RunFlood(bool stalledViewer, int seconds)
{
    Pvrsim sim;
    HubProcess hub;
    if (!sim.Start({QStringLiteral("--flood"), QStringLiteral("1000000"),
                    QStringLiteral("--flood-prepared")}) ||
        !hub.Start(sim.port)) {
        std::cerr << "flood: pvrsim or kavelo-hub did not start or connect" << std::endl;
        return -1;
    }
    Viewers viewers;
    if (stalledViewer && !viewers.Open(1, hub.port, hub.token))
        return -1;
    const qint64 bytesIn0 = hub.BytesIn();
    QElapsedTimer timer;
    timer.start();
    WaitFor([&] { return timer.elapsed() >= seconds * 1000; }, seconds * 1000 + 1000);
    const qint64 bytesIn1 = hub.BytesIn();
    const qint64 peak = StatusKb(hub.Pid(), "VmHWM:");
    std::cout << "flood, " << (stalledViewer ? "a stalled viewer" : "no viewer")
              << ": the hub read " << (bytesIn1 - bytesIn0) / 1e6 << " MB in " << seconds
              << " s; peak resident " << peak << " KiB" << std::endl;
    if (bytesIn1 - bytesIn0 < 1000000) {
        std::cerr << "flood: the hub took in almost nothing" << std::endl;
        return -1;
    }
    return peak;
}

// Store every message of the stream, then draw: what one data event does with a full update.
void DecodeAndDraw(Screen& screen, const QByteArray& stream)
{
    ScreenSink sink(screen);
    screen.BeginDataEvent();
    ReceiveBuffer::Dispatch(stream.constData(), quint32(stream.size()), sink);
    screen.RedrawVideoMacroBlocks();
    screen.RedrawMacroBlocks();
}

// Marks when the hub's event loop is first told that the session's socket has bytes to read.
class ReadWatch : public QObject {
public:
    qintptr fd = -1;
    bool armed = false;
    bool first = false;
    qint64 readNs = 0;  // the update's first read event
    qint64 eventNs = 0; // the latest one

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (armed && event->type() == QEvent::SockAct) {
            auto* notifier = qobject_cast<QSocketNotifier*>(watched);
            if (notifier && notifier->type() == QSocketNotifier::Read && notifier->socket() == fd) {
                eventNs = NowNs();
                if (std::exchange(first, false))
                    readNs = eventNs;
            }
        }
        return false;
    }
};

struct LatencyResult {
    double latencyUs = -1;   // to the last viewer's socket holding the update
    double deliveredUs = -1; // to the last viewer having read it
    double decodeDrawUs = -1;
};

// An in-process hub with 20 viewers against pvrsim: from each read event of an update on the
// session's socket to the hub having written its blocks into the last viewer's socket (handed to
// the system, nothing left in the hub's own buffers), summed over the update's read events,
// against the decode and draw of the same pieces on a Screen of its own, measured right after
// each update. The time from the update's first read to the last viewer having read it is
// printed beside: it also holds the PVR's own sending and the viewers' scheduling.
LatencyResult RunLatency(int viewerCount, int updates)
{
    LatencyResult result;
    Pvrsim sim;
    if (!sim.Start({QStringLiteral("--full-updates"), QStringLiteral("--fixed-clock")}))
        return result;
    ConnectionProfile profile;
    profile.profileName = QStringLiteral("Simulator");
    profile.toppyIp = QStringLiteral("127.0.0.1");
    profile.toppyPort = sim.port;
    HubSession session(profile, {}, TickClock::System());
    HubServer::Options options;
    options.port = 0;
    options.token = QByteArray(32, 'a');
    HubServer server(session, options);
    QString error;
    if (!server.Listen(&error)) {
        std::cerr << "latency: " << error.toStdString() << std::endl;
        return result;
    }
    session.Start();
    if (!WaitFor([&] { return session.CurrentStatus().state == HubModel::State::Connected; })) {
        std::cerr << "latency: the session did not connect" << std::endl;
        return result;
    }
    QByteArray update;
    // An update may come in several read events; the hub's time is that of each, from the event
    // to its blocks written into every viewer's socket, and the baseline decodes the same pieces.
    QList<QByteArray> pieces;
    qint64 hubNs = 0;
    int leftInHub = 0; // read events whose blocks were not wholly handed to the system at once
    ReadWatch watch;
    // Connected after the server, so this runs once it has written the blocks to every viewer.
    QObject::connect(&session, &HubModel::BlocksDrawn, [&](const QByteArray& messages) {
        update += messages;
        pieces.append(messages);
        hubNs += NowNs() - watch.eventNs;
        if (server.LargestViewerBacklog() > 0)
            ++leftInHub;
    });
    Viewers viewers;
    if (!viewers.Open(viewerCount, server.Port(), options.token))
        return result;
    viewers.StartReading(viewerCount);
    auto* socket = session.Session().findChild<QTcpSocket*>();
    if (!socket) {
        std::cerr << "latency: no session socket" << std::endl;
        return result;
    }
    watch.fd = socket->socketDescriptor();
    qApp->installEventFilter(&watch);
    auto tap = [&](quint32 code, qint64 pictures) {
        update.clear();
        pieces.clear();
        hubNs = 0;
        watch.armed = true;
        watch.first = true;
        if (!session.PressKey(code))
            return false;
        session.ReleaseKey(code);
        return WaitFor([&] { return viewers.AllHave(pictures, viewerCount); }, 10000);
    };
    if (!tap(pvrkey::kMenu, 1))
        return result;
    Screen screen;
    std::vector<double> latencies, delivered, decodes;
    qsizetype events = 0;
    const int warmUp = 3;
    for (int i = 0; i < warmUp + updates; ++i) {
        if (!tap(StepKey(i), 2 + i)) {
            std::cerr << "latency: update " << i << " did not reach every viewer" << std::endl;
            qApp->removeEventFilter(&watch);
            return result;
        }
        const qint64 lastNs = viewers.LastPictureNs(viewerCount);
        std::vector<double> times;
        for (int k = 0; k < 3; ++k) {
            const qint64 start = NowNs();
            for (const QByteArray& piece : pieces)
                DecodeAndDraw(screen, piece);
            times.push_back(double(NowNs() - start) / 1e3);
        }
        if (i >= warmUp) {
            latencies.push_back(double(hubNs) / 1e3);
            events += pieces.size();
            delivered.push_back(double(lastNs - watch.readNs) / 1e3);
            decodes.push_back(Median(times));
        }
    }
    qApp->removeEventFilter(&watch);
    std::cout << "latency, " << viewerCount << " viewer(s): read events per update "
              << double(events) / std::max(1, updates) << std::endl;
    viewers.Stop();
    session.Stop();
    WaitFor([&] { return session.CurrentStatus().state == HubModel::State::Disconnected; }, 5000);
    result.latencyUs = Median(latencies);
    result.deliveredUs = Median(delivered);
    result.decodeDrawUs = Median(decodes);
    if (viewerCount > 1) {
        // What deflating each picture once for every viewer would cost and save (not done: the
        // page would have to inflate it, and the time is several times the decode and draw).
        const QByteArray message = hub::BlocksMessage(update);
        std::vector<double> times;
        qsizetype compressed = 0;
        for (int k = 0; k < 9; ++k) {
            const qint64 start = NowNs();
            compressed = qCompress(message, 1).size();
            times.push_back(double(NowNs() - start) / 1e3);
        }
        std::cout << "deflated once (zlib level 1): " << message.size() << " -> " << compressed
                  << " bytes in " << Median(times) << " us" << std::endl;
    }
    std::cout << "latency, " << viewerCount << " viewer(s): " << update.size()
              << " bytes from the PVR per update; median us from the hub's reads to the last "
                 "viewer's socket "
              << result.latencyUs << ", to the last viewer having read it " << result.deliveredUs
              << ", decode and draw " << result.decodeDrawUs << "; updates not wholly handed to "
              << "the system at once: " << leftInHub << std::endl;
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    // The in-process hub draws its status texts; it never shows a window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The in-process hub keeps its heap as kavelo-hub does.
    hub::KeepFreedMemoryForReuse();
    QGuiApplication app(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);

    const int rounds = EnvOr("KAVELO_BENCH_HUB_ROUNDS", 3);
    // For a profiler: only the paced run with this many viewers.
    if (const int only = qEnvironmentVariableIntValue("KAVELO_BENCH_HUB_PACED_ONLY"); only > 0)
        return RunPaced(only, EnvOr("KAVELO_BENCH_HUB_UPDATES", 200)).cpuPerUpdate > 0 ? 0 : 1;
    const int updates = EnvOr("KAVELO_BENCH_HUB_UPDATES", 200);
    const int floodSeconds = EnvOr("KAVELO_BENCH_HUB_FLOOD_SECONDS", 4);
    const int latencyUpdates = EnvOr("KAVELO_BENCH_HUB_LATENCY_UPDATES", 40);
    constexpr int kManyViewers = 20;

    // One viewer and twenty take turns, each with a fresh hub, so that a change in the machine's
    // load falls on both; each round gives its own ratios, and the medians are printed.
    std::vector<double> bytes, cpu, memory;
    for (int round = 0; round < rounds; ++round) {
        PacedResult one, many;
        if (round % 2 == 0) {
            one = RunPaced(1, updates);
            many = RunPaced(kManyViewers, updates);
        } else {
            many = RunPaced(kManyViewers, updates);
            one = RunPaced(1, updates);
        }
        if (one.cpuPerUpdate <= 0 || many.cpuPerUpdate < 0 || one.peakKb <= 0 || many.peakKb <= 0)
            return 1;
        bytes.push_back(one.bytesVsPvr);
        cpu.push_back(many.cpuPerUpdate / one.cpuPerUpdate);
        memory.push_back(double(many.peakKb) / double(one.peakKb));
    }
    std::vector<double> flood;
    for (int round = 0; round < rounds; ++round) {
        const bool stalledFirst = round % 2;
        const qint64 a = RunFlood(stalledFirst, floodSeconds);
        const qint64 b = RunFlood(!stalledFirst, floodSeconds);
        if (a <= 0 || b <= 0)
            return 1;
        flood.push_back(stalledFirst ? double(a) / double(b) : double(b) / double(a));
    }
    const LatencyResult latency = RunLatency(kManyViewers, latencyUpdates);
    if (latency.latencyUs <= 0 || latency.decodeDrawUs <= 0)
        return 1;
    // For comparison only: what sending to one viewer takes on the same path.
    const LatencyResult alone = RunLatency(1, latencyUpdates);
    if (alone.decodeDrawUs > 0)
        std::cout << "latency with one viewer vs decode and draw: "
                  << alone.latencyUs / alone.decodeDrawUs
                  << " (read by it: " << alone.deliveredUs / alone.decodeDrawUs << ")" << std::endl;
    std::cout << "latency to the last of " << kManyViewers
              << " viewers having read it vs decode and draw: "
              << latency.deliveredUs / latency.decodeDrawUs << std::endl;

    auto print = [](const char* name, const std::vector<double>& values) {
        std::cout << name << " in each round:";
        for (double value : values)
            std::cout << ' ' << value;
        std::cout << std::endl;
        PrintRatio(name, Median(values));
    };
    print("hub_bytes_per_viewer_vs_pvr", bytes);
    print("hub_cpu_20_viewers_vs_1", cpu);
    PrintRatio("hub_latency_last_viewer_vs_decode_draw", latency.latencyUs / latency.decodeDrawUs);
    print("hub_peak_memory_20_viewers_vs_1", memory);
    print("hub_peak_memory_stalled_viewer_flood_vs_none", flood);
    return 0;
}
