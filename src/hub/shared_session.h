#pragma once

#include "core/connection_lifecycle.h"
#include "hub/held_remote_keys.h"
#include "hub/hub_model.h"
#include "remote/remote_control.h"
#include "session/kavelo_session.h"

#include <QTimer>

// A session that someone else holds (kavelo-hub's own session, or Kavelo's window), as the hub's
// viewers see and operate it. The holder keeps the session going (the ticker, the TFIR, the
// reconnects); this only watches it and sends the viewers' keys into it.
class SharedSession : public HubModel {
    Q_OBJECT
public:
    static inline const QString kConnectedText = QStringLiteral("Connected");

    // `host` names the profile the status reports. With `drawsStatusLine`, the lifecycle's status
    // line is drawn into the session's picture here (no window draws it); without it, the holder
    // draws it, from a connection made before this object.
    SharedSession(KaveloSession& session, ConnectionLifecycle& lifecycle, RemoteControl& remote,
                  const ConnectionHost& host, const TickClock& clock, bool drawsStatusLine,
                  QObject* parent = nullptr);
    ~SharedSession() override;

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

    // Lets go of every remote key a viewer still holds (in the session it was pressed in).
    void ReleaseKeys();
    // The profile or its remote model changed: the status follows.
    void UpdateStatus();

    static QString StateName(State state);

signals:
    // One line for a log: a change of state, the recording question. Never holds the password
    // or its hash.
    void LogLine(const QString& line);

protected:
    // Lets go of the session: no more signals from it, no block observer. A holder whose parts
    // go before this object calls it first.
    void Detach();

private:
    void ShowStatus(const QString& text, const QColor& colour);
    Status StatusNow() const;
    void OnQuestionAsked();
    void CloseQuestion();

    KaveloSession& session;
    ConnectionLifecycle& lifecycle;
    RemoteControl& remote;
    const ConnectionHost& host;
    const bool drawsStatusLine;
    bool attached = true;
    // The remote keys held by viewers, repeated while held; a release goes to no later session.
    HeldRemoteKeys heldKeys;
    QTimer repeatTimer; // runs while a key is held
    Status shown;
    int lastQuestion = 0;
    int openQuestion = 0; // 0: none
    // The state of the last status line that reset the viewers' pictures.
    ConnectionLifecycle::SessionState resetState;
};
