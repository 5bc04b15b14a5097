#pragma once

#include "tfir/auto_connector.h"
#include "tfir/auto_connector_sockets.h"

#include <QObject>
#include <QString>
#include <QTimer>

// How a run of the AutoConnector ended.
enum class AutoConnectOutcome {
    Ready,  // closed with OK: the server accepts connections
    GaveUp, // a step failed or a network error ended it
    Closed, // the user closed its window (Escape or the close box)
};

// A run that switches the PVR on where needed and waits for its server before a session opens.
// It ends with Finished, which may come before Start returns when the run cannot begin; nothing
// waits for it in an event loop of its own.
class PowerOnRun : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // One run for the profile; null when there is no valid current profile. An unattended run
    // (a reconnect) shows the user no message: its last one is the failure that Finished carries.
    virtual void Start(const ConnectionProfile* profile, bool unattended) = 0;
    // The user closed its window: a run under way ends as Closed.
    virtual void Close() = 0;

signals:
    void Finished(AutoConnectOutcome outcome, const QString& failure);
};

// The AutoConnector with its real sockets, stepped by a timer of its own. It needs no window;
// a window is a view of it (its lines, its messages, its close box).
class AutoConnectorRun : public PowerOnRun {
    Q_OBJECT
public:
    explicit AutoConnectorRun(const TickClock& clock, QObject* parent = nullptr);

    void SetMultiInstance(bool multiInstance) { connector.SetMultiInstance(multiInstance); }
    void Start(const ConnectionProfile* profile, bool unattended) override;
    void Close() override;
    // From Start until Finished.
    bool Running() const { return running; }
    bool Unattended() const { return unattended; }

    // A view shows the messages of attended runs in boxes: the run then ends only after each box
    // was closed (MessageSeen), so the user reads why before the session goes on.
    void SetMessagesShown(bool shown) { messagesShown = shown; }
    void MessageSeen();

    AutoConnector& Model() { return connector; }
    const AutoConnector& Model() const { return connector; }

signals:
    // The run steps on: it did not end at once. A view shows itself now.
    void Started();
    void LinesChanged();
    // A message for the user of an attended run.
    void Message(const QString& caption, const QString& text);

private:
    void Step();
    void FinishWhenDone();

    AutoConnectorSockets sockets;
    AutoConnector connector;
    QTimer timer;
    bool running = false;
    bool unattended = false;
    bool messagesShown = false;
    int unseenMessages = 0;
    // The last message of the run; empty when it had none.
    QString message;
};
