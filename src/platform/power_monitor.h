#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

// Tells when the system is about to sleep: logind's PrepareForSleep on the system bus. While it
// watches, it holds a delay inhibitor, so the system waits (up to logind's limit) until the
// program has closed its sessions and calls ReleaseInhibitor(). Every bus call is asynchronous;
// without a system bus it stays silent and says so once in the diagnostics.
class PowerMonitor : public QObject {
    Q_OBJECT
public:
    explicit PowerMonitor(QObject* parent = nullptr);
    ~PowerMonitor() override;

    // Watches the system bus.
    void Start();
    // Watches the given bus (tests use a private bus with a stand-in for logind).
    void Start(const QDBusConnection& bus);

    // The program is ready for the sleep: the delay inhibitor goes.
    void ReleaseInhibitor();

    bool Watching() const { return watching; }
    bool HoldsInhibitor() const { return inhibitor.isValid(); }

    static inline const QString kService = QStringLiteral("org.freedesktop.login1");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/login1");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

signals:
    // The system is about to suspend or hibernate.
    void SuspendQuery();
    void Resumed();
    // A new delay inhibitor was taken (tests wait for it).
    void InhibitorTaken();

private slots:
    // QtDBus delivers bus signals to slots named by their signature only.
    void OnPrepareForSleep(bool start);

private:
    void TakeInhibitor();

    QDBusConnection bus{QString()};
    bool watching = false;
    bool asking = false;
    QDBusUnixFileDescriptor inhibitor;
};
