// kavelo-hub: the PVR's one session, served to the phones and browsers of the home network.
// No window and no display: the offscreen platform draws the status lines into the picture.
#include "core/program_environment.h"
#include "hub/hub_options.h"
#include "hub/hub_server.h"
#include "hub/hub_session.h"
#include "hub/hub_token.h"
#include "hub/link_qr.h"
#include "platform/tick_clock.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

// Only the write is safe in a signal handler; the event loop reads the pipe and ends.
void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void Say(const QString& line, FILE* stream = stderr)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("kavelo-hub"));

    ProgramEnvironment environment;
    environment.TakeFromThisProgram();
    QString error;
    const auto options = HubOptions::Parse(environment.parameters, &error);
    if (!options) {
        Say(QStringLiteral("kavelo-hub: ") + error);
        Say(HubOptions::Usage());
        return 2;
    }
    if (options->help) {
        Say(HubOptions::Usage(), stdout);
        return 0;
    }

    const QList<ConnectionProfile> profiles = HubOptions::LoadProfiles(environment, &error);
    if (!error.isEmpty())
        Say(QStringLiteral("kavelo-hub: ") + error);
    error.clear();
    const auto profile = HubOptions::ChooseProfile(profiles, options->profile, &error);
    if (!profile) {
        Say(error);
        return 1;
    }

    HubToken token;
    if (!(options->newToken ? token.Renew(&error) : token.LoadOrCreate(&error))) {
        Say(QStringLiteral("kavelo-hub: ") + error);
        return 1;
    }
    if (!token.Notice().isEmpty())
        Say(QStringLiteral("kavelo-hub: ") + token.Notice());

    const TickClock& clock = environment.Clock();
    HubSession session(
        *profile, HubSession::KeymapFoldersFor(QFileInfo(environment.programPath).path()), clock);
    QObject::connect(&session, &HubSession::LogLine,
                     [](const QString& line) { Say(QStringLiteral("kavelo-hub: ") + line); });

    HubServer::Options serverOptions;
    serverOptions.address = options->address;
    serverOptions.port = options->port;
    serverOptions.token = token.Token().toLatin1();
    serverOptions.tlsCertFile = options->tlsCert;
    serverOptions.tlsKeyFile = options->tlsKey;
    HubServer server(session, serverOptions);
    if (!server.Listen(&error)) {
        Say(QStringLiteral("kavelo-hub: ") + error);
        return 1;
    }

    // SIGTERM (systemd, kill) and SIGINT (Ctrl+C) end the hub through its event loop, so that
    // held keys are released and the session closed before it exits.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        Say(QStringLiteral("kavelo-hub: cannot watch for signals"));
        return 1;
    }
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    const QString link = server.Link().toString();
    Say(QStringLiteral("kavelo-hub: open ") + link, stdout);
    if (::isatty(STDOUT_FILENO))
        Say(linkqr::TerminalText(link), stdout);

    session.Start();
    app.exec();
    session.Stop();
    Say(QStringLiteral("kavelo-hub: stopped"));
    return 0;
}
