/*
 * Turns the command line into simulator options, starts the simulator and runs the event loop
 * until a signal ends it. Each number is range-checked before it is used, and the first bad one
 * ends the program with a message and exit code 1. The options must be complete before the
 * Simulator is built from them. The application object comes first and the signal watcher precedes
 * the simulator, so on the way out the simulator is destroyed before both.
 */
#include "kavelo_server.h"
#include "signal_watcher.h"
#include "simulator.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>

namespace {

// Writes *value only on success, so a rejected text leaves the caller's default in place. Empty
// text, trailing characters as in "12x" and numbers too large for an int all fail in toInt; the
// range is inclusive at both ends.
bool ParseNumber(const QString& text, int minimum, int maximum, int* value)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < minimum || n > maximum)
        return false;
    *value = n;
    return true;
}

// Returns the exit code, so that main can report and leave in one statement.
int Fail(const QString& message)
{
    std::fprintf(stderr, "pvrsim: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The simulator draws with QPainter but never shows a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen in this constructor, so the environment variable has to be set
    // before it. A value the user has set is kept.
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("pvrsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulates a PVR on 127.0.0.1 for Kavelo: its Kavelo server and its display server."));
    parser.addHelpOption();
    // The last argument is the default, which value() returns when the option is absent. That is
    // why the ports and the boot time are parsed below without asking isSet.
    const QCommandLineOption portOption(QStringLiteral("kavelo-port"),
                                        QStringLiteral("Kavelo server port (0: any free port)."),
                                        QStringLiteral("N"), QStringLiteral("1413"));
    const QCommandLineOption vfdPortOption(
        QStringLiteral("vfd-port"), QStringLiteral("Display server port (0: any free port)."),
        QStringLiteral("N"), QStringLiteral("1415"));
    const QCommandLineOption passwordOption(
        QStringLiteral("password"), QStringLiteral("Accept only logins with this password's hash."),
        QStringLiteral("TEXT"));
    const QCommandLineOption logOption(QStringLiteral("log"),
                                       QStringLiteral("Write one line per client message."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption bootOption(QStringLiteral("boot-seconds"),
                                        QStringLiteral("How long a reboot refuses connections."),
                                        QStringLiteral("N"), QStringLiteral("3"));
    // An option without a value name is a plain switch and is read with isSet.
    const QCommandLineOption junkOption(QStringLiteral("junk"),
                                        QStringLiteral("Put stray bytes between messages."));
    const QCommandLineOption splitOption(
        QStringLiteral("split"), QStringLiteral("Write messages in pieces of 1 to 7 bytes."));
    const QCommandLineOption closeOption(
        QStringLiteral("close-mid-message"),
        QStringLiteral("Close the connection inside a message of the first picture."));
    const QCommandLineOption vfdDropOption(
        QStringLiteral("vfd-drop"),
        QStringLiteral("Close every display connection at once, before sending a frame."));
    const QCommandLineOption dropAfterLoginOption(
        QStringLiteral("drop-after-login"),
        QStringLiteral("Close every session once its login has come in, without an answer."));
    // This option has no default, so value() is empty when it is not given; the parsing below has
    // to ask isSet first or every ordinary start would fail.
    const QCommandLineOption dropAfterKeysOption(
        QStringLiteral("drop-after-keys"),
        QStringLiteral("Close each session once N key messages have come in."),
        QStringLiteral("N"));
    const QCommandLineOption floodOption(
        QStringLiteral("flood"), QStringLiteral("Send N full-screen updates after the login."),
        QStringLiteral("N"));
    const QCommandLineOption floodPreparedOption(
        QStringLiteral("flood-prepared"),
        QStringLiteral("Encode a few flood updates once and repeat them, so that the server is "
                       "never what holds the flood back."));
    const QCommandLineOption stampOption(
        QStringLiteral("stamp-messages"),
        QStringLiteral("Print each client message on standard output with the monotonic clock "
                       "in nanoseconds when it was read."));
    const QCommandLineOption busyPollOption(
        QStringLiteral("busy-poll"),
        QStringLiteral("Never sleep: look at the sockets again at once after each pass of the "
                       "event loop, and write at most 16 KiB on a pass, so that a message is read "
                       "without the wake-up of a sleeping process or the end of a long write (for "
                       "latency measurements; keeps one processor busy)."));
    const QCommandLineOption fullUpdatesOption(
        QStringLiteral("full-updates"),
        QStringLiteral("Send every change of the picture as the whole picture, as a PVR that "
                       "repaints its whole OSD does."));
    const QCommandLineOption tfirAddressOption(
        QStringLiteral("tfir-address"),
        QStringLiteral("Run a TFIR on this loopback address (default 127.0.0.2)."),
        QStringLiteral("A"));
    const QCommandLineOption tfirPortOption(
        QStringLiteral("tfir-port"),
        QStringLiteral("Run a TFIR on this UDP port (default 1414; 0: any free port)."),
        QStringLiteral("N"));
    const QCommandLineOption poweredOffOption(
        QStringLiteral("powered-off"),
        QStringLiteral("Start without power; the TFIR's power-on code switches the PVR on."));
    const QCommandLineOption tfirSilentOption(QStringLiteral("tfir-silent"),
                                              QStringLiteral("The TFIR never answers."));
    const QCommandLineOption tfirLateOption(QStringLiteral("tfir-late"),
                                            QStringLiteral("The TFIR answers after MS ms."),
                                            QStringLiteral("MS"));
    const QCommandLineOption tfirWrongSeqOption(
        QStringLiteral("tfir-wrong-seq"),
        QStringLiteral("The TFIR answers with a wrong sequence number."));
    const QCommandLineOption fixedClockOption(
        QStringLiteral("fixed-clock"),
        QStringLiteral("The banner shows 20:15 instead of the local time, so that the picture "
                       "stays the same from minute to minute."));
    parser.addOption(fixedClockOption);
    parser.addOption(fullUpdatesOption);
    parser.addOptions({tfirAddressOption, tfirPortOption, poweredOffOption, tfirSilentOption,
                       tfirLateOption, tfirWrongSeqOption});
    parser.addOptions({portOption, vfdPortOption, passwordOption, logOption, bootOption, junkOption,
                       splitOption, closeOption, vfdDropOption, floodOption, floodPreparedOption,
                       stampOption, busyPollOption, dropAfterLoginOption, dropAfterKeysOption});
    // Handles --help and unknown options by itself and ends the process then, so the code below
    // sees only options declared above.
    parser.process(app);

    SimulatorOptions options;
    options.followWallClock = !parser.isSet(fixedClockOption);
    // A reference into options, so that what is set through it reaches the simulator.
    KaveloServerOptions& kavelo = options.kavelo;
    // Shared by the checks below; each result is copied out before the next one overwrites it.
    int number = 0;
    if (!ParseNumber(parser.value(portOption), 0, 65535, &number))
        return Fail(QStringLiteral("--kavelo-port needs a port number from 0 to 65535"));
    // The check up to 65535 means the cast to 16 bits loses nothing.
    kavelo.port = quint16(number);
    if (!ParseNumber(parser.value(vfdPortOption), 0, 65535, &number))
        return Fail(QStringLiteral("--vfd-port needs a port number from 0 to 65535"));
    options.vfd.port = quint16(number);
    // Asks isSet rather than looking at the text: an empty password still demands its hash, while
    // no option at all leaves the password unset and accepts every login.
    if (parser.isSet(passwordOption))
        kavelo.password = parser.value(passwordOption);
    kavelo.logFile = parser.value(logOption);
    if (!ParseNumber(parser.value(bootOption), 0, 3600, &number))
        return Fail(QStringLiteral("--boot-seconds needs a number of seconds from 0 to 3600"));
    // At most 3600 s, that is 3,600,000 ms, which fits an int.
    kavelo.bootMilliseconds = number * 1000;
    kavelo.faults.junk = parser.isSet(junkOption);
    kavelo.faults.split = parser.isSet(splitOption);
    // This fault wins over a flood: the connection cuts the first picture and finishes before it
    // looks at the flood count.
    kavelo.faults.closeMidMessage = parser.isSet(closeOption);
    options.vfd.drop = parser.isSet(vfdDropOption);
    // The number goes straight into the fault settings. Without the option the count stays 0,
    // which means no flood, and --flood-prepared then has no effect.
    if (parser.isSet(floodOption) &&
        !ParseNumber(parser.value(floodOption), 0, 1000000, &kavelo.faults.flood))
        return Fail(QStringLiteral("--flood needs a number of updates"));
    kavelo.faults.floodPrepared = parser.isSet(floodPreparedOption);
    kavelo.faults.dropAfterLogin = parser.isSet(dropAfterLoginOption);
    // The range starts at 1 because 0 in the settings means that the fault is off.
    if (parser.isSet(dropAfterKeysOption) &&
        !ParseNumber(parser.value(dropAfterKeysOption), 1, 1000000, &kavelo.faults.dropAfterKeys))
        return Fail(QStringLiteral("--drop-after-keys needs a number of key messages from 1"));
    // A piece is written only when the socket's buffer is empty, so 40,000 bytes go out as 16,384,
    // 16,384 and 7,232 with a chance to read in between. With --split as well, the 1 to 7 byte
    // pieces take precedence.
    if (parser.isSet(busyPollOption))
        kavelo.faults.writePiece = 16 * 1024;
    kavelo.faults.fullUpdates = parser.isSet(fullUpdatesOption);

    // The TFIR runs when asked for by address or port (its default port is often taken).
    options.tfirEnabled = parser.isSet(tfirAddressOption) || parser.isSet(tfirPortOption) ||
                          parser.isSet(poweredOffOption);
    TfirServerOptions& tfir = options.tfir;
    // Without an address or port option the TFIR keeps the defaults of its own options, as when
    // only --powered-off is given.
    if (parser.isSet(tfirAddressOption))
        tfir.address = parser.value(tfirAddressOption);
    if (parser.isSet(tfirPortOption)) {
        if (!ParseNumber(parser.value(tfirPortOption), 0, 65535, &number))
            return Fail(QStringLiteral("--tfir-port needs a port number from 0 to 65535"));
        tfir.port = quint16(number);
    }
    // One --boot-seconds value serves both servers; it has been checked and converted above.
    tfir.bootMilliseconds = kavelo.bootMilliseconds;
    // The silent, wrong-sequence and late options only shape the answers. Given alone they do not
    // start a TFIR, because tfirEnabled does not look at them.
    tfir.neverAnswer = parser.isSet(tfirSilentOption);
    tfir.wrongSequence = parser.isSet(tfirWrongSeqOption);
    if (parser.isSet(tfirLateOption) &&
        !ParseNumber(parser.value(tfirLateOption), 0, 600000, &tfir.answerDelayMilliseconds))
        return Fail(QStringLiteral("--tfir-late needs a number of milliseconds"));
    options.poweredOff = parser.isSet(poweredOffOption);

    SignalWatcher watcher;
    QString error;
    if (!watcher.Install(&error))
        return Fail(error);
    // Quitting the event loop lets main return normally, so the destructors of the simulator and
    // the other locals still run.
    QObject::connect(&watcher, &SignalWatcher::Received, &app, &QCoreApplication::quit);

    Simulator simulator(options);
    // A failed start ends the program here, before anything is printed on standard output.
    if (!simulator.Start(&error))
        return Fail(error);
    if (parser.isSet(stampOption)) {
        // Emitted while the message is taken from the socket, so the stamp is its reading time.
        QObject::connect(
            &simulator.Kavelo(), &KaveloServer::MessageLogged, [](const QString& line) {
                // Taken before the line is formatted and written, so that the cost of printing is
                // not in the stamp. The steady clock never steps back, so the difference of two
                // stamps holds even if the system time is changed.
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                // The type of count() differs between platforms; the cast makes it match %lld.
                std::printf("%s at %lld\n", qPrintable(line),
                            static_cast<long long>(std::chrono::nanoseconds(now).count()));
                // Output to a pipe is buffered in large blocks; without the flush a reading
                // program would get the stamps late.
                std::fflush(stdout);
            });
    }
    // A timer of no interval fires on every pass, so the event loop polls without waiting.
    QTimer busyPoll;
    // The timer is declared outside this branch because it has to live until app.exec() returns.
    if (parser.isSet(busyPollOption)) {
        busyPoll.setInterval(0);
        // The slot has nothing to do; the timer being due is what keeps the loop from sleeping.
        QObject::connect(&busyPoll, &QTimer::timeout, &app, [] {});
        busyPoll.start();
    }
    for (const QString& line : simulator.ListeningLines())
        std::printf("%s\n", qPrintable(line));
    // Flushed before the loop starts, or a program reading through a pipe could wait for these
    // lines as long as the simulator runs.
    std::fflush(stdout);
    // A quit through the watcher returns 0, unlike the 1 of a failed start.
    return app.exec();
}
