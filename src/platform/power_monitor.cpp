/*
 * Subscribes to PrepareForSleep and holds one delay inhibitor, a file descriptor that arrives in a
 * D-Bus reply. Start connects the signal, then requests the descriptor; a lambda stores it later.
 * Going to sleep emits SuspendQuery, and waking requests a new descriptor before Resumed is
 * emitted.
 */
#include "platform/power_monitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPower, "kavelo.platform.power", QtWarningMsg)

PowerMonitor::PowerMonitor(QObject* parent) : QObject(parent) {}

PowerMonitor::~PowerMonitor() = default;

void PowerMonitor::Start()
{
    Start(QDBusConnection::systemBus());
}

void PowerMonitor::Start(const QDBusConnection& connection)
{
    // Keeps a repeated call from connecting the signal twice; after a failed attempt the flag is
    // still false, so Start can be tried again.
    if (watching)
        return;
    bus = connection;
    if (!bus.isConnected()) {
        qCInfo(lcPower) << "no system bus: the session is not closed before the system sleeps";
        return;
    }
    watching = bus.connect(kService, kPath, kInterface, QStringLiteral("PrepareForSleep"), this,
                           SLOT(OnPrepareForSleep(bool)));
    if (!watching) {
        qCInfo(lcPower) << "cannot watch PrepareForSleep:" << bus.lastError().message();
        return;
    }
    TakeInhibitor();
}

void PowerMonitor::TakeInhibitor()
{
    // One request at a time: a wake-up while a reply is pending or the descriptor is still held
    // asks for nothing.
    if (asking || inhibitor.isValid())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Kavelo")
         << QStringLiteral("Closing the PVR session") << QStringLiteral("delay");
    asking = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        // Cleared before the error check, so that a refused request can be repeated at the next
        // wake-up.
        asking = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isError()) {
            qCInfo(lcPower) << "no delay inhibitor:" << reply.error().message();
            return;
        }
        inhibitor = reply.value();
        qCDebug(lcPower) << "delay inhibitor taken";
        emit InhibitorTaken();
    });
}

void PowerMonitor::ReleaseInhibitor()
{
    if (inhibitor.isValid())
        qCDebug(lcPower) << "delay inhibitor released";
    // The descriptor closes with its last copy, which lets logind go on.
    inhibitor = QDBusUnixFileDescriptor();
}

void PowerMonitor::OnPrepareForSleep(bool start)
{
    qCDebug(lcPower) << "PrepareForSleep" << start;
    if (start) {
        emit SuspendQuery();
        return;
    }
    // Awake again: be ready for the next sleep.
    TakeInhibitor();
    // The new request is only under way here, so HoldsInhibitor() may still be false in slots of
    // Resumed.
    emit Resumed();
}
