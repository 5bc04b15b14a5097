// kavelo-hub: one session with the PVR of a connection profile, served to web browsers. It has
// no window and needs no display.
#include "core/program_environment.h"
#include "hub/hub_options.h"
#include "hub/hub_server.h"
#include "hub/hub_session.h"
#include "hub/hub_token.h"
#include "hub/link_qr.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kStopDeadlineMs = 3000;

int signalPipe[2] = {-1, -1};

void OnStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// One line on stderr, where the journal takes it from.
void Log(const QString& line)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(line));
    std::fflush(stderr);
}

int Fail(const QString& line)
{
    Log(line);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Text is drawn into the picture, so a QGuiApplication, but never on a display, whatever
    // platform the desktop's environment names.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    hub::KeepFreedMemoryForReuse();
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavelo-hub"));

    QString error;
    const auto options = HubOptions::Parse(QCoreApplication::arguments().mid(1), &error);
    if (!options)
        return Fail(error);
    if (options->help) {
        std::fputs(qUtf8Printable(HubOptions::Usage()), stdout);
        return 0;
    }

    // The profiles are read, never written.
    ProgramEnvironment environment;
    environment.TakeFromThisProgram();
    const QList<ConnectionProfile> profiles = HubOptions::LoadProfiles(environment, &error);
    if (!error.isEmpty())
        Log(QStringLiteral("kavelo-hub: ") + error);
    const auto profile = HubOptions::ChooseProfile(profiles, options->profile, &error);
    if (!profile)
        return Fail(error);

    HubToken token;
    if (!(options->newToken ? token.Renew(&error) : token.LoadOrCreate(&error)))
        return Fail(QStringLiteral("kavelo-hub: ") + error);
    if (!token.Notice().isEmpty())
        Log(QStringLiteral("kavelo-hub: ") + token.Notice());
    if (options->newToken)
        Log(QStringLiteral("kavelo-hub: a new access token was made; links with the old one no "
                           "longer work"));

    HubSession session(*profile,
                       HubSession::KeymapFoldersFor(QCoreApplication::applicationDirPath()),
                       environment.Clock());
    QObject::connect(&session, &HubSession::LogLine,
                     [](const QString& line) { Log(QStringLiteral("kavelo-hub: ") + line); });

    HubServer::Options serverOptions;
    serverOptions.address = options->address;
    serverOptions.port = options->port;
    serverOptions.token = token.Token().toLatin1();
    serverOptions.tlsCertFile = options->tlsCert;
    serverOptions.tlsKeyFile = options->tlsKey;
    HubServer server(session, serverOptions);
    if (!server.Listen(&error))
        return Fail(QStringLiteral("kavelo-hub: ") + error);
    // The link with the token goes to standard output only (and as a QR code to a terminal):
    // the log on standard error, which the journal keeps, never holds the token.
    const QString link = server.Link().toString();
    std::fputs(qUtf8Printable(QStringLiteral("kavelo-hub: open ") + link + QLatin1Char('\n')),
               stdout);
    if (::isatty(STDOUT_FILENO))
        std::fputs(qUtf8Printable(linkqr::TerminalText(link)), stdout);
    std::fflush(stdout);
    Log(QStringLiteral("kavelo-hub: serving '%1' on %2 (the access token is in %3)")
            .arg(profile->profileName, server.Link().adjusted(QUrl::RemoveQuery).toString(),
                 token.Path()));

    // SIGTERM and SIGINT end it cleanly: held keys released, the session closed, exit 0.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return Fail(QStringLiteral("kavelo-hub: cannot watch for signals"));
    QSocketNotifier stopNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, [&] {
        stopNotifier.setEnabled(false);
        Log(QStringLiteral("kavelo-hub: stopping"));
        // A session that does not close in time is left to the system.
        QTimer::singleShot(kStopDeadlineMs, &app, &QCoreApplication::quit);
        session.Stop();
    });
    QObject::connect(&session, &HubSession::Stopped, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

    session.Start();
    app.exec();
    return 0;
}
