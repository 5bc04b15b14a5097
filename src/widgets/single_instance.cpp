#include "widgets/single_instance.h"

#include "widgets/window_front.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcSingleInstance, "kavelo.util.singleinstance", QtCriticalMsg)

namespace {

// A question is one caption; anything longer is not one of ours.
constexpr qint64 kMaxQuestionBytes = 4096;
// A client that connects and never asks must not hold a socket for ever.
constexpr int kQuestionTimeoutMs = 10000;

// QDir::tempPath() is empty when TMPDIR names a folder that does not exist; the lock must not
// end up in the root folder then.
QString RuntimeFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

QByteArray TakeLine(QLocalSocket& socket)
{
    QByteArray line = socket.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

SingleInstance::SingleInstance(const QString& semaphoreName, QObject* parent)
    : QObject(parent), semaphore(semaphoreName)
{
}

SingleInstance::~SingleInstance()
{
    if (server != nullptr)
        server->close();
}

QString SingleInstance::LockFilePath() const
{
    const QString folder = RuntimeFolder();
    if (folder.isEmpty())
        return {};
    return folder + QLatin1Char('/') + semaphore + QStringLiteral(".lock");
}

QString SingleInstance::ServerName() const
{
    // A full path, beside the lock in the user's own runtime folder: the holder of that lock is
    // the one that answers, and a program started with another runtime folder (another
    // session, a test) never reaches it. The user id keeps users apart where the folder is the
    // shared temporary one.
    return RuntimeFolder() + QLatin1Char('/') + semaphore + QLatin1Char('-') +
           QString::number(::getuid()) + QStringLiteral(".socket");
}

SingleInstance::Result SingleInstance::Acquire()
{
    if (lock && lock->isLocked())
        return Result::FirstInstance;

    const QString lockPath = LockFilePath();
    if (lockPath.isEmpty())
        return Result::CannotCreate;
    lock = std::make_unique<QLockFile>(lockPath);
    // Only a dead holder makes a lock stale, never its age: the holder may run for weeks.
    // QLockFile takes over a lock whose process is gone at once.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        const QLockFile::LockError error = lock->error();
        qCDebug(lcSingleInstance) << "lock" << lockPath << "not taken, error" << error;
        return error == QLockFile::LockFailedError ? Result::OtherInstanceRuns
                                                   : Result::CannotCreate;
    }

    if (server == nullptr) {
        server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    }
    // We hold the lock, so a socket of this name can only be left over by a holder that died.
    QLocalServer::removeServer(ServerName());
    if (!server->listen(ServerName()))
        qCWarning(lcSingleInstance) << "cannot listen as" << ServerName() << server->errorString();
    return Result::FirstInstance;
}

void SingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kQuestionTimeoutMs, socket, &QLocalSocket::abort);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxQuestionBytes)
                    socket->abort();
                return;
            }
            const QString caption = QString::fromUtf8(TakeLine(*socket));
            const bool matches = captionProvider && bringToFront &&
                                 caption.compare(captionProvider(), Qt::CaseInsensitive) == 0;
            qCDebug(lcSingleInstance) << "asked for" << caption << "matches" << matches;
            // One question per connection; whatever else arrives is not read.
            disconnect(socket, nullptr, this, nullptr);
            if (matches)
                bringToFront();
            socket->write(matches ? "1\n" : "0\n");
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::AskHolderToComeToFront(const QString& caption, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(ServerName());
    if (!socket.waitForConnected(deadline.remainingTime()))
        return false;

    QString question = caption;
    question.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    socket.write(question.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(deadline.remainingTime()))
        return false;
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(deadline.remainingTime()))
            return false;
    }
    return TakeLine(socket) == "1";
}

std::optional<int> ClaimSingleInstance(std::unique_ptr<SingleInstance>& holder,
                                       const QString& semaphoreName, QWidget* window,
                                       const QString& offlineCaption,
                                       const QLoggingCategory& (*log)())
{
    holder = std::make_unique<SingleInstance>(semaphoreName);
    switch (holder->Acquire()) {
    case SingleInstance::Result::CannotCreate:
        qCWarning(log) << "the one-instance lock cannot be made";
        return 1;
    case SingleInstance::Result::OtherInstanceRuns:
        holder->AskHolderToComeToFront(offlineCaption);
        return 2;
    case SingleInstance::Result::FirstInstance:
        break;
    }
    holder->SetCaptionProvider([window] { return window->windowTitle(); });
    holder->SetBringToFront([window, log] {
        // A modal window (the first start's profiles dialog, a message box) is what waits for
        // the user, so it comes to the front; a window whose start has not ended yet stays
        // hidden behind it.
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == window)
            modal = nullptr;
        QWidget* target = modal != nullptr ? modal : window;
        qCDebug(log).noquote() << "brought to the front by another instance:"
                               << target->windowTitle();
        if (modal == nullptr || window->isVisible())
            BringWindowToFront(window);
        if (modal != nullptr)
            BringWindowToFront(modal);
    });
    return std::nullopt;
}
