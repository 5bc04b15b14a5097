// Speed of the session's picture path, as ratios against baselines measured in the same run:
//   decode+draw of one full-screen update vs a memcpy of the 720 x 576 RGB32 picture (the median
//     over several processes, see RatiosOverProcesses);
//   a recorded stream through the receive path in 1460-byte pieces vs decode+draw alone;
//   pvrsim's flood of full-screen updates over loopback into a session vs a plain socket sink,
//     once encoded while sending and once prepared beforehand (the client is then the limit);
//   key-to-wire latency with pvrsim flooding the session vs with an idle session;
//   a full update decoded, drawn and painted in the picture view at 200 % vs the same at 100 %
//     (also over several processes).
#include "bench_figures.h"
#include "block_encoder.h"
#include "osd_model.h"
#include "osd_renderer.h"
#include "platform/tick_clock.h"
#include "platform/view_size.h"
#include "protocol/protocol.h"
#include "recorded_stream.h"
#include "session/kavelo_session.h"
#include "session/receive_buffer.h"
#include "session/screen.h"
#include "widgets/picture_view.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <map>
#include <vector>

using namespace kavelo;

namespace {

QByteArray OneColourPerBlock()
{
    QImage picture(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
    for (int i = 0; i < kBlockCount; ++i) {
        const QRect block(16 * (i % kBlocksPerRow), 16 * (i / kBlocksPerRow), 16, 16);
        for (int y = block.top(); y <= block.bottom(); ++y)
            for (int x = block.left(); x <= block.right(); ++x)
                picture.setPixel(x, y, 0xFF000000u | (0x10101u * quint32(i % 200 + 20)));
    }
    return BlockEncoder::EncodeAll(picture);
}

QByteArray TypicalOsd()
{
    OsdModel model;
    model.PressKey(pvrkey::kInfo);
    model.PressKey(pvrkey::kMenu);
    return BlockEncoder::EncodeAll(OsdRenderer().Render(model));
}

QByteArray OnePixelRuns()
{
    QByteArray out;
    QRandomGenerator random(7);
    for (int i = 0; i < kBlockCount; ++i) {
        QByteArray m(8 + 4 * 256, Qt::Uninitialized);
        PutWord(m.data(), quint32(i));
        PutWord(m.data() + 4, 256);
        for (int p = 0; p < 256; ++p) {
            const quint32 colour = p % 4 == 0 ? 0 : (random.generate() & 0xFFFFFF) | 0x010101;
            PutWord(m.data() + 8 + 4 * p, colour); // run byte 0: one pixel
        }
        out += m;
    }
    return out;
}

// Store every message of the stream, then draw: what one data event does with a full update.
// Gives the part of the live picture drawn.
QRect DecodeAndDraw(Screen& screen, const QByteArray& stream)
{
    ScreenSink sink(screen);
    screen.BeginDataEvent();
    ReceiveBuffer::Dispatch(stream.constData(), quint32(stream.size()), sink);
    screen.RedrawVideoMacroBlocks();
    const QRect drawn = screen.RedrawMacroBlocks();
    benchmark::DoNotOptimize(drawn);
    return drawn;
}

void BM_Memcpy(benchmark::State& state)
{
    std::vector<quint32> a(kScreenWidth * kScreenHeight, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}

void BM_DecodeDraw(benchmark::State& state, QByteArray (*content)())
{
    const QByteArray stream = content();
    Screen screen;
    for (auto _ : state)
        DecodeAndDraw(screen, stream);
}

qint64 ThreadCpuNs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A full update decoded and drawn, then painted by the window's picture view (offscreen, into its
// backing store), at 200 % and at 100 % in turn on one Screen, each repetition reporting its own
// ratio. As two benchmarks, each repetition met the machine in another state and the ratio went
// from 2.3 to 2.7 between runs.
void BM_ViewPaint200Vs100(benchmark::State& state)
{
    const QByteArray stream = TypicalOsd();
    Screen screen;
    PictureView view100;
    PictureView view200;
    for (PictureView* view : {&view100, &view200})
        view->SetPicture(&screen.LivePicture());
    view200.SetShownSize(viewsize::ShownSize(ViewSize::Percent200, screen.LivePicture().size()));
    view100.show();
    view200.show();
    QCoreApplication::processEvents();
    qint64 ns100 = 0;
    qint64 ns200 = 0;
    bool largeFirst = false;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool large = (turn == 0) == largeFirst;
            PictureView& view = large ? view200 : view100;
            const qint64 start = ThreadCpuNs();
            const QRect drawn = DecodeAndDraw(screen, stream);
            view.repaint(view.ViewRect(drawn));
            (large ? ns200 : ns100) += ThreadCpuNs() - start;
        }
        largeFirst = !largeFirst;
    }
    state.counters["ratio"] = ns100 > 0 ? double(ns200) / double(ns100) : 0;
}

// A recorded session: the first picture, then the changes after each of a series of keys, as
// pvrsim sends them. Each update is one unit of decode+draw.
const QList<QByteArray>& RecordedUpdates()
{
    static const QList<QByteArray> updates = [] {
        QList<QByteArray> list;
        OsdModel model;
        const OsdRenderer renderer;
        QImage picture = renderer.Render(model);
        list << BlockEncoder::EncodeAll(picture);
        for (quint32 key : SampleKeys()) {
            if (!model.PressKey(key).changed)
                continue;
            const QImage next = renderer.Render(model);
            list << BlockEncoder::EncodeChanges(picture, next);
            picture = next;
        }
        return list;
    }();
    return updates;
}

// The recorded stream as the network delivers it: one data event per 1460-byte segment.
void ReceiveInSegments(Screen& screen, ReceiveBuffer& buffer, const QByteArray& stream)
{
    ScreenSink sink(screen);
    for (qsizetype pos = 0; pos < stream.size(); pos += 1460) {
        const quint32 n = quint32(std::min<qsizetype>(1460, stream.size() - pos));
        screen.BeginDataEvent();
        buffer.GrowIfNeeded(64 * 1024);
        std::memcpy(buffer.WritePos(), stream.constData() + pos, n);
        buffer.Commit(n);
        buffer.TakeMessages(sink);
        buffer.EndEvent();
        screen.RedrawVideoMacroBlocks();
        benchmark::DoNotOptimize(screen.RedrawMacroBlocks());
    }
}

// The receive path against decode and draw alone, taking turns inside every iteration on one
// Screen: measured as two benchmarks, each repetition met the machine in another state (another
// process's load, the clock frequency, the other Screen's pictures in the cache) and the ratio
// wandered by 20 %. Each repetition reports its own ratio.
void BM_RecordedReceivePathVsDecodeDraw(benchmark::State& state)
{
    const QByteArray stream = RecordedUpdates().join();
    Screen screen;
    ReceiveBuffer buffer;
    qint64 receiveNs = 0;
    qint64 decodeNs = 0;
    bool receiveFirst = false;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool receive = (turn == 0) == receiveFirst;
            const qint64 start = ThreadCpuNs();
            if (receive) {
                ReceiveInSegments(screen, buffer, stream);
            } else {
                for (const QByteArray& update : RecordedUpdates())
                    DecodeAndDraw(screen, update);
            }
            (receive ? receiveNs : decodeNs) += ThreadCpuNs() - start;
        }
        receiveFirst = !receiveFirst;
    }
    state.counters["ratio"] = decodeNs > 0 ? double(receiveNs) / double(decodeNs) : 0;
}

// Collects each benchmark's CPU time per iteration (steadier than wall time on a busy machine),
// one figure per repetition.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                nsPerIteration[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.counters.count("ratio"))
                ratios[run.run_name.function_name].push_back(run.counters.at("ratio"));
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> nsPerIteration;
    std::map<std::string, std::vector<double>> ratios; // ratios measured inside a benchmark
};

// pvrsim floods `updates` full-screen updates after the login; receive them all, either with a
// plain socket that only counts bytes (set up as the session sets up its own), or with a session
// that takes and draws every block.
struct FloodResult {
    qint64 bytes = 0;
    double seconds = 0;
};

FloodResult RunFlood(int updates, bool prepared, bool throughSession, qint64 expectBytes)
{
    QProcess sim;
    QStringList args = {QStringLiteral("--kavelo-port"), QStringLiteral("0"),
                        QStringLiteral("--vfd-port"),    QStringLiteral("0"),
                        QStringLiteral("--flood"),       QString::number(updates)};
    if (prepared)
        args << QStringLiteral("--flood-prepared");
    sim.start(QStringLiteral(PVRSIM_PATH), args);
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(10000))
        return {};
    const QByteArray line = sim.readLine().trimmed(); // "kavelo 127.0.0.1:PORT"
    const quint16 port = line.mid(line.lastIndexOf(':') + 1).toUShort();

    FloodResult result;
    QElapsedTimer timer;
    QElapsedTimer idle;
    const QByteArray login = ClientMessage(MSG_Login, 0) + ClientMessage(MSG_HideOsd, 0);
    if (throughSession) {
        KaveloSession session(TickClock::System());
        QObject::connect(&session, &KaveloSession::Connected, [&](int error) {
            if (error == 0) {
                timer.start();
                session.SendLogin(0);
                session.SendHideOsd(false);
            }
        });
        session.Open(QStringLiteral("127.0.0.1"), port);
        idle.start();
        // The last update (pvrsim's own picture, with its clock) may differ in size from the
        // sink's run by a few bytes, so the end is also nothing more for half a second.
        qint64 lastBytes = 0;
        qint64 lastAt = 0;
        while (session.Meter().ReceivedBytes() < expectBytes && idle.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (session.Meter().ReceivedBytes() != lastBytes) {
                lastBytes = session.Meter().ReceivedBytes();
                lastAt = timer.nsecsElapsed();
                idle.restart();
            } else if (lastBytes > 0 && idle.elapsed() > 500) {
                break;
            }
        }
        result.seconds = lastAt / 1e9;
        result.bytes = session.Meter().ReceivedBytes();
    } else {
        QTcpSocket sink;
        std::vector<char> scratch(1 << 20);
        qint64 lastBytes = 0;
        qint64 lastAt = 0;
        QObject::connect(&sink, &QTcpSocket::connected, [&] {
            timer.start();
            // The session's socket settings, so that only what the client does with the bytes
            // differs: with the system's default (autotuned to several MiB on loopback) the
            // sink read in larger pieces and took more time than the session itself.
            sink.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                                 KaveloSession::kSocketReceiveBuffer);
            sink.write(login);
        });
        QObject::connect(&sink, &QTcpSocket::readyRead, [&] {
            qint64 n;
            while ((n = sink.read(scratch.data(), qint64(scratch.size()))) > 0)
                result.bytes += n;
            lastAt = timer.nsecsElapsed();
        });
        sink.connectToHost(QStringLiteral("127.0.0.1"), port);
        idle.start();
        // Without a known total, the flood is over when nothing has come for half a second.
        while (idle.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (expectBytes > 0 && result.bytes >= expectBytes)
                break;
            if (result.bytes != lastBytes) {
                lastBytes = result.bytes;
                idle.restart();
            } else if (result.bytes > 0 && idle.elapsed() > 500) {
                break;
            }
        }
        result.seconds = lastAt / 1e9;
    }
    sim.terminate();
    sim.waitForFinished(5000);
    return result;
}

// The flood ratio over several runs, sink and session taking turns: the median of the runs' own
// ratios (the medians of the times are printed too).
bool FloodRatio(const char* name, int updates, bool prepared, int runs)
{
    std::vector<double> sinkSeconds, sessionSeconds, ratios;
    qint64 bytes = 0;
    for (int run = 0; run < runs; ++run) {
        const FloodResult sink = RunFlood(updates, prepared, false, 0);
        const FloodResult session = RunFlood(updates, prepared, true, sink.bytes);
        if (sink.seconds <= 0 || session.seconds <= 0 || session.bytes < sink.bytes * 0.99) {
            std::cout << "flood: no complete run (sink " << sink.bytes << " bytes, session "
                      << session.bytes << " bytes)" << std::endl;
            return false;
        }
        bytes = sink.bytes;
        sinkSeconds.push_back(sink.seconds);
        sessionSeconds.push_back(session.seconds);
        ratios.push_back(sink.seconds / session.seconds);
    }
    std::cout << "flood" << (prepared ? " (prepared)" : "") << ": " << bytes
              << " bytes; median sink " << Median(sinkSeconds) << " s, session "
              << Median(sessionSeconds) << " s; ratio in each run:";
    for (double ratio : ratios)
        std::cout << ' ' << ratio;
    std::cout << std::endl;
    // Each run's sink and session follow each other, so that a change in the machine's state
    // between runs falls on both.
    PrintRatio(name, Median(ratios));
    return true;
}

qint64 MonotonicNs()
{
    // The same clock pvrsim stamps the messages it reads with.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Turns a key press into a key message, as the main window does with a key it maps.
class KeyHandler : public QObject {
public:
    explicit KeyHandler(KaveloSession& s) : session(s) {}
    quint32 code = 0;
    qint64 handledNs = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return QObject::event(e);
        handledNs = MonotonicNs();
        session.SendKey(code);
        return true;
    }

private:
    KaveloSession& session;
};

struct KeyLatency {
    std::vector<double> pressedUs; // from the key event's arrival in the queue to pvrsim's read
    std::vector<double> handledUs; // from the key event's handling to pvrsim's read
};

// Key presses posted one at a time, at random moments, into a session that pvrsim floods with
// prepared full-screen updates or leaves idle; the times after a few unmeasured presses are
// added to `into`. False when a press was lost. pvrsim polls busily in both, so that the idle
// baseline is not the time a sleeping process takes to wake (which alone wandered by a factor
// of two), and writes in small pieces, so that the flooded figure is not how long pvrsim's own
// writes take; the ratio then shows what the flood costs the client's key path.
bool MeasureKeyLatency(bool flood, int presses, KeyLatency& into)
{
    QProcess sim;
    const QStringList args = PvrsimArguments(flood, true);
    sim.start(QStringLiteral(PVRSIM_PATH), args);
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(10000))
        return false;
    const QByteArray line = sim.readLine().trimmed(); // "kavelo 127.0.0.1:PORT"
    const quint16 port = line.mid(line.lastIndexOf(':') + 1).toUShort();

    // "KEY 0x%08X at NS" lines: when pvrsim read each key.
    std::map<quint32, qint64> readAt;
    bool loggedIn = false;
    QObject::connect(&sim, &QProcess::readyReadStandardOutput, [&] {
        while (sim.canReadLine()) {
            const QList<QByteArray> fields = sim.readLine().trimmed().split(' ');
            if (fields.value(0) == "HIDEOSD")
                loggedIn = true;
            if (fields.size() == 4 && fields[0] == "KEY" && fields[2] == "at")
                readAt[fields[1].mid(2).toUInt(nullptr, 16)] = fields[3].toLongLong();
        }
    });

    KaveloSession session(TickClock::System());
    QObject::connect(&session, &KaveloSession::Connected, [&](int error) {
        if (error == 0) {
            session.SendLogin(0);
            session.SendHideOsd(false);
        }
    });
    session.Open(QStringLiteral("127.0.0.1"), port);
    auto runFor = [](int ms, const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && !(done && done()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    runFor(10000, [&] { return loggedIn; });
    // Let the first picture (or the flood) get under way.
    runFor(1000, {});
    KeyHandler handler(session);
    QRandomGenerator random(11);
    std::vector<double> pressed, handled;
    const int warmUp = 5;
    for (int k = 0; k < warmUp + presses && loggedIn; ++k) {
        runFor(int(5 + random.bounded(20)), {});
        // A key-release code: pvrsim logs it and otherwise leaves its picture alone.
        handler.code = kKeyReleaseFlag | quint32(0x10000 + k);
        const qint64 postedNs = MonotonicNs();
        QCoreApplication::postEvent(&handler,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
        const quint32 code = handler.code;
        runFor(10000, [&] { return readAt.count(code) > 0; });
        if (!readAt.count(code))
            break;
        if (k >= warmUp) {
            pressed.push_back((readAt[code] - postedNs) / 1e3);
            handled.push_back((readAt[code] - handler.handledNs) / 1e3);
        }
    }
    session.Close();
    sim.terminate();
    sim.waitForFinished(5000);
    if (int(pressed.size()) < presses)
        return false;
    into.pressedUs.insert(into.pressedUs.end(), pressed.begin(), pressed.end());
    into.handledUs.insert(into.handledUs.end(), handled.begin(), handled.end());
    return true;
}

// The decode and view figures depend on where a process's buffers happen to lie in memory: the
// runs of one process agree within about 2 % (the view's within 5 %), while separate processes
// gave 1.35 to 2.1 x the memcpy for the same code (steadier with address randomisation turned
// off), and 2.1 to 2.8 for the view at 200 %. So these ratios are the median over several
// processes of this program, each run with only the decode benchmarks or only the view's (whose
// large pictures, in the same process, moved the decode figures too).
constexpr int kLayoutProcesses = 9;
const char* const kLayoutChild = "KAVELO_BENCH_LAYOUT_CHILD";

std::map<std::string, std::vector<double>> RatiosOverProcesses(const char* program,
                                                               const QString& group)
{
    std::map<std::string, std::vector<double>> ratios;
    for (int i = 0; i < kLayoutProcesses; ++i) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kLayoutChild), group);
        child.setProcessEnvironment(environment);
        child.start(QString::fromLocal8Bit(program), {QStringLiteral("--benchmark_color=false"),
                                                      QStringLiteral("--benchmark_repetitions=5")});
        if (!child.waitForFinished(120000) || child.exitCode() != 0)
            continue;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            // The reporter's last colour reset may stand before the first ratio on its line.
            const QList<QByteArray> fields = line.mid(line.indexOf("ratio ")).trimmed().split(' ');
            if (fields.size() == 3 && fields[0] == "ratio")
                ratios[fields[1].toStdString()].push_back(fields[2].toDouble());
        }
    }
    return ratios;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // "--passes CONTENT N": only N rounds of decode and draw of one content, for counting
    // instructions under callgrind, which are repeatable where times on a shared machine are not.
    if (argc == 4 && std::strcmp(argv[1], "--passes") == 0) {
        const std::map<std::string, QByteArray (*)()> contents = {{"one_colour", OneColourPerBlock},
                                                                  {"typical_osd", TypicalOsd},
                                                                  {"one_pixel_runs", OnePixelRuns}};
        const auto content = contents.find(argv[2]);
        if (content == contents.end())
            return 2;
        const QByteArray stream = content->second();
        Screen screen;
        for (int pass = std::atoi(argv[3]); pass > 0; --pass)
            DecodeAndDraw(screen, stream);
        return 0;
    }
    // The decode and view benchmarks run in the processes RatiosOverProcesses starts, the
    // receive path here.
    const QString layoutGroup = qEnvironmentVariable(kLayoutChild);
    const bool layoutChild = !layoutGroup.isEmpty();
    if (layoutGroup == QLatin1String("decode")) {
        benchmark::RegisterBenchmark("memcpy_picture", BM_Memcpy);
        benchmark::RegisterBenchmark("decode_draw/one_colour", BM_DecodeDraw, OneColourPerBlock);
        benchmark::RegisterBenchmark("decode_draw/typical_osd", BM_DecodeDraw, TypicalOsd);
        benchmark::RegisterBenchmark("decode_draw/one_pixel_runs", BM_DecodeDraw, OnePixelRuns);
    } else if (layoutGroup == QLatin1String("view")) {
        benchmark::RegisterBenchmark("view/paint_200_vs_100", BM_ViewPaint200Vs100);
    } else {
        benchmark::RegisterBenchmark("recorded/receive_path_vs_decode_draw",
                                     BM_RecordedReceivePathVsDecodeDraw);
    }
    // By default each benchmark is warmed up and repeated, the repetitions of all of them in a
    // random order, so that a change in the machine's load falls on each alike; the ratios use
    // the medians. Options given on the command line come after these and win.
    std::vector<char*> args = {argv[0]};
    char repetitions[] = "--benchmark_repetitions=9";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char warmUp[] = "--benchmark_min_warmup_time=0.05";
    char minTime[] = "--benchmark_min_time=0.1";
    args.insert(args.end(), {repetitions, interleave, warmUp, minTime});
    args.insert(args.end(), argv + 1, argv + argc);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::map<std::string, double> t;
    for (const auto& [name, times] : collector.nsPerIteration)
        t[name] = Median(times);
    const char* const decodeRatios[][2] = {
        {"decode_draw_one_colour_vs_memcpy", "decode_draw/one_colour"},
        {"decode_draw_typical_osd_vs_memcpy", "decode_draw/typical_osd"},
        {"decode_draw_one_pixel_runs_vs_memcpy", "decode_draw/one_pixel_runs"}};
    if (layoutChild) {
        const double memcpyNs = t["memcpy_picture"];
        if (memcpyNs > 0)
            for (const auto& [ratio, benchmark] : decodeRatios)
                if (t[benchmark] > 0)
                    PrintRatio(ratio, t[benchmark] / memcpyNs);
        if (!collector.ratios["view/paint_200_vs_100"].empty())
            PrintRatio("view_200_over_100", Median(collector.ratios["view/paint_200_vs_100"]));
        return 0;
    }
    auto overProcesses = RatiosOverProcesses(argv[0], QStringLiteral("decode"));
    overProcesses.merge(RatiosOverProcesses(argv[0], QStringLiteral("view")));
    for (const char* ratio :
         {decodeRatios[0][0], decodeRatios[1][0], decodeRatios[2][0], "view_200_over_100"}) {
        const auto found = overProcesses.find(ratio);
        if (found == overProcesses.end())
            continue;
        std::cout << ratio << " in " << found->second.size() << " processes:";
        for (double value : found->second)
            std::cout << ' ' << value;
        std::cout << std::endl;
        PrintRatio(ratio, Median(found->second));
    }
    if (!collector.ratios["recorded/receive_path_vs_decode_draw"].empty())
        PrintRatio("receive_path_vs_decode_draw",
                   Median(collector.ratios["recorded/receive_path_vs_decode_draw"]));

    const int updates = qEnvironmentVariableIntValue("KAVELO_BENCH_FLOOD") > 0
                            ? qEnvironmentVariableIntValue("KAVELO_BENCH_FLOOD")
                            : 200;
    if (updates <= 0 || qEnvironmentVariableIsSet("KAVELO_BENCH_NO_FLOOD"))
        return 0;
    // The prepared flood runs five times as long: at 200 updates its sink took only 40 to 60 ms,
    // and the ratio wandered by 15 % between runs. Both take the median of five runs, as one run
    // of the plain flood alone ranged from 0.73 to 1.40.
    if (!FloodRatio("flood_session_vs_socket_sink_updates_per_second", updates, false, 5) ||
        !FloodRatio("flood_prepared_session_vs_socket_sink", updates * 5, true, 5))
        return 1;

    // Idle and flooded rounds take turns, so that a change in the machine's state (frequency,
    // another process) falls on both alike; one round alone wandered by a factor of two.
    KeyLatency idle, flooded;
    for (int round = 0; round < 6; ++round) {
        if (!MeasureKeyLatency(false, 40, idle) || !MeasureKeyLatency(true, 40, flooded)) {
            std::cout << "key latency: no complete run" << std::endl;
            return 1;
        }
    }
    const double idleUs = Median(idle.pressedUs);
    const double floodUs = Median(flooded.pressedUs);
    std::cout << "key latency: median us from press: idle " << idleUs << ", flood " << floodUs
              << "; from handling: idle " << Median(idle.handledUs) << ", flood "
              << Median(flooded.handledUs) << std::endl;
    PrintRatio("key_to_wire_latency_flood_vs_idle", floodUs / idleUs);
    return 0;
}
