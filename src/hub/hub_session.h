#pragma once

#include "core/connection_lifecycle.h"
#include "hub/held_remote_keys.h"
#include "hub/hub_model.h"
#include "profiles/connection_profile.h"
#include "remote/remote_control.h"
#include "session/kavelo_session.h"
#include "tfir/auto_connector_run.h"
#include "tfir/tfir_sender.h"

#include <QStringList>
#include <QTimer>
#include <array>

class TickClock;

// kavelo-hub's own session with one PVR, for every viewer at once: the core as Kavelo's window
// puts it together, with no window. It switches the PVR on where the profile says so, keeps the
// session and reopens it on its own until Stop.
class HubSession : public HubModel, private ConnectionHost, private SessionHost {
    Q_OBJECT
public:
    static constexpr int kTickMs = 200;
    static inline const QString kConnectedText = QStringLiteral("Connected");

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

    Status CurrentStatus() const override;
    const QImage& Picture() const override;
    Snapshot PictureSnapshot() const override;
    bool PressKey(quint32 code) override;
    void ReleaseKey(quint32 code) override;
    void KeyDown(quint8 virtualKey, const QString& text, Qt::KeyboardModifiers modifiers) override;
    void KeyUp(quint8 virtualKey, Qt::KeyboardModifiers modifiers) override;
    bool TypeText(const QString& text) override;
    bool PasteText(const QString& text) override;
    bool DirectModeOn() const override;
    void AnswerQuestion(int id, bool yes) override;

    static QString StateName(State state);

    // The parts, for tests.
    KaveloSession& Session() { return session; }
    ConnectionLifecycle& Lifecycle() { return lifecycle; }
    RemoteControl& Remote() { return remote; }

signals:
    // One line for the log: a change of state, a step of switching the PVR on, a faulty keymap
    // file. Never holds the password or its hash.
    void LogLine(const QString& line);
    void Stopped();

private:
    // ConnectionHost
    const ConnectionProfile& CurrentProfile() const override { return profile; }
    bool HideOsd() const override { return false; }
    void SaveSettings() override {}
    void OpenTfirSocket() override { tfir.Open(profile); }
    void CloseTfirSocket() override { tfir.Close(); }
    void FocusPicture() override {}
    // SessionHost: the viewers answer, whenever one does.
    bool AskSendSwitchOffWhileRecording() override { return false; }
    bool AnswersRecordingQuestionLater() override { return true; }

    void ShowStatus(const QString& text, const QColor& colour);
    void UpdateStatus();
    void LogPowerOnLines();
    void OnQuestionAsked();
    void CloseQuestion();

    ConnectionProfile profile;
    QStringList keymapFolders;
    TfirSender tfir;
    KaveloSession session;
    AutoConnectorRun run;
    ConnectionLifecycle lifecycle;
    RemoteControl remote;
    QTimer ticker;
    // The remote keys held by viewers; repeated while held, by the repeat timer.
    HeldRemoteKeys heldKeys;
    QTimer repeatTimer;
    Status shown;
    std::array<QString, 3> loggedLines;
    int lastQuestion = 0;
    int openQuestion = 0; // 0: none
    bool stopping = false;
    // The state of the last status line that reset the viewers' pictures.
    ConnectionLifecycle::SessionState resetState = ConnectionLifecycle::SessionState::Idle;
};
