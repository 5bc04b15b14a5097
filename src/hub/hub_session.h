#pragma once

#include "core/connection_lifecycle.h"
#include "hub/shared_session.h"
#include "profiles/connection_profile.h"
#include "remote/remote_control.h"
#include "session/kavelo_session.h"
#include "tfir/auto_connector_run.h"
#include "tfir/tfir_sender.h"

#include <QStringList>
#include <QTimer>
#include <array>
#include <memory>

class TickClock;

// kavelo-hub's own session with one PVR, for every viewer at once: the core as Kavelo's window
// puts it together, with no window. It switches the PVR on where the profile says so, keeps the
// session and reopens it on its own until Stop.
class HubSession : public SharedSession {
    Q_OBJECT
    struct Parts;

public:
    static constexpr int kTickMs = 200;

    // keymapFolders: where Kavelo looks for its keymap files (see KeymapFoldersFor).
    HubSession(const ConnectionProfile& profile, const QStringList& keymapFolders,
               const TickClock& clock, QObject* parent = nullptr);
    ~HubSession() override;

    // The folders Kavelo searches for keymap files, for a program in programFolder.
    static QStringList KeymapFoldersFor(const QString& programFolder);

    // Loads the keymaps of the profile's remote model and connects; the attempt and every later
    // one are retried after the waits of "Reconnect automatically".
    void Start();
    // Releases the keys held and closes the session; nothing reopens it. Stopped follows once
    // the session is closed (the keys' releases went out before), perhaps before Stop returns.
    void Stop();

    // The parts, for tests.
    KaveloSession& Session();
    ConnectionLifecycle& Lifecycle();
    RemoteControl& Remote();

signals:
    void Stopped();

private:
    HubSession(std::unique_ptr<Parts> parts, const QStringList& keymapFolders, QObject* parent);
    void CheckStopped();
    void LogPowerOnLines();

    std::unique_ptr<Parts> parts;
    QStringList keymapFolders;
    QTimer ticker;
    std::array<QString, 3> loggedLines;
    bool stopping = false;
};
