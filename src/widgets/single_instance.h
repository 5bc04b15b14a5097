#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLoggingCategory;
class QWidget;

// The one-instance rule of a program: a lock file named after the semaphore in the user's
// runtime folder, plus a local server of the same name and the user id through which a later
// instance asks the holder whether its caption is a given text. The holder answers, and brings
// its window to the front only when the caption matches (compared without regard to case).
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Result { FirstInstance, OtherInstanceRuns, CannotCreate };

    explicit SingleInstance(const QString& semaphoreName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock. FirstInstance: this process holds it (and listens for questions).
    // OtherInstanceRuns: a live process holds it. CannotCreate: no lock could be made.
    Result Acquire();

    // Asked of the holder by a later instance: tells the holder to bring itself to the front
    // when its caption equals the text. True when the holder answered that it did. Waits at
    // most timeoutMs for the answer.
    bool AskHolderToComeToFront(const QString& caption, int timeoutMs = 2000);

    // The holder's side: how to learn the current caption and how to come to the front.
    void SetCaptionProvider(std::function<QString()> provider)
    {
        captionProvider = std::move(provider);
    }
    void SetBringToFront(std::function<void()> action) { bringToFront = std::move(action); }

    QString LockFilePath() const;
    QString ServerName() const;

private:
    void OnNewConnection();

    QString semaphore;
    std::unique_ptr<QLockFile> lock;
    QLocalServer* server = nullptr;
    std::function<QString()> captionProvider;
    std::function<void()> bringToFront;
};

// The one-instance rule at the start of a program's window. Returns the exit code with which
// this start must end: 1 when no lock can be made, 2 when another instance runs (it is asked to
// come to the front when its caption is offlineCaption, that is when it is unconnected and of
// the same version). Returns nothing when this is the one instance: holder then keeps the lock,
// answers later starts with the window's caption and brings the window to the front when asked.
// What happens is said in the program's logging category.
std::optional<int> ClaimSingleInstance(std::unique_ptr<SingleInstance>& holder,
                                       const QString& semaphoreName, QWidget* window,
                                       const QString& offlineCaption,
                                       const QLoggingCategory& (*log)());
