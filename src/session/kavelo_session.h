#pragma once

#include "session/key_sender.h"
#include "session/receive_buffer.h"
#include "session/screen.h"
#include "session/traffic_meter.h"

#include <QByteArray>
#include <QObject>
#include <QRect>
#include <functional>

class ByteSource;
class EventSocket;
class TickClock;

enum class SessionEndReason { Normal, Auth };

// What only the session's window can answer: the recording question. Without a host it is not
// asked.
class SessionHost {
public:
    virtual ~SessionHost() = default;
    // "A recording is running: send the switch-off command anyway?" True for Yes.
    virtual bool AskSendSwitchOffWhileRecording() = 0;
    // A host with nobody to ask at once (a program with no window, whose viewers come and go)
    // returns true: it shows the question its own way and answers later through
    // KaveloSession::AnswerRecordingQuestion, and the question above is not asked.
    virtual bool AnswersRecordingQuestionLater() { return false; }
};

// Values of the hidden diagnostics panel, kept only while it is shown.
struct BufferDiagnostics {
    bool shown = false;
    int bufferFill = 0;     // write offset * 100 / buffer size
    int readPosition = 0;   // read offset * 100 / buffer size
    int socketBacklog = 0;  // largest waiting count of this event * 100 / send-buffer size
    int redrawProgress = 0; // block being drawn * 100 / 1619
    QString bufferSizeText; // FormatByteCount of the buffer size
};

// The session with the Kavelo server: its socket, the client's messages, the receive path,
// the block caches with the pictures, and the traffic meters. The keys the user presses go out
// through it.
class KaveloSession : public QObject, public KeySender, private MessageSink {
    Q_OBJECT
public:
    static constexpr int kSocketReceiveBuffer = 128 * 1024;
    static constexpr qint64 kKeepAliveIntervalMs = 1000;
    static inline const QString kAuthFailedText = QStringLiteral("Authentication failed");
    static inline const QString kDisconnectedText = QStringLiteral("Disconnected");
    static inline const QString kRecordingQuestion = QString::fromUtf8(
        "Es l\xC3\xA4uft gerade eine Aufnahme. Sobald der Aufnahme-Dialog angezeigt wird,\r\n"
        "kann der Topf nicht mehr ferngesteuert werden. Trotzdem Abschaltbefehl senden?");

    explicit KaveloSession(const TickClock& clock, QObject* parent = nullptr);
    ~KaveloSession() override;

    void SetHost(SessionHost* h) { host = h; }

    // The answer to a recording question that the host answers later; false when none is open
    // (answered already, or its session ended), and then nothing is sent.
    bool AnswerRecordingQuestion(bool yes);
    bool RecordingQuestionOpen() const { return questionOpen; }

    // Receives the block messages of each data event exactly as the server sent them, gathered
    // into one array after they were drawn; none while null. Only then are they gathered.
    void SetBlockObserver(std::function<void(const QByteArray&)> observer)
    {
        blockObserver = std::move(observer);
    }

    // Opens the session socket; Connected/Closed follow.
    void Open(const QString& host, quint16 port);
    void Close();

    // True between a successful connect and the end of the connection.
    bool CommConnected() const override { return commConnected; }
    // Why the last connection ended: set by the server's notice, cleared for the next attempt.
    SessionEndReason DisconnectReason() const { return disconnectReason; }
    void ClearDisconnectReason() { disconnectReason = SessionEndReason::Normal; }

    // Send operations: nothing goes out while CommConnected() is false.
    void SendKeepAlive(); // only when due
    void SendLogin(quint32 pwdHash);
    void SendKey(quint32 code) override;
    void SendHideOsd(bool hide);
    void SendReboot();
    void SendCaptureFrame();
    void SendDirectKey(quint32 code) override;

    void HandleNotice(quint8 code);

    // One data event: takes everything the source has waiting now, hands on the complete
    // messages and redraws once. The socket's events come here; tests feed bytes directly.
    void ReadFrom(ByteSource& source);

    Screen& Picture() { return screen; }
    const TrafficMeter& Meter() const { return meter; }
    TrafficMeter& Meter() { return meter; }
    const ReceiveBuffer& Buffer() const { return buffer; }
    const BufferDiagnostics& Diagnostics() const { return diagnostics; }
    // Shows or hides the diagnostics panel's values; shown, they are filled in at once.
    void SetDiagnosticsShown(bool shown);

signals:
    void Connected(int error);
    void Closed(int error);
    // The live picture changed inside this rectangle and should be repainted there.
    void PictureChanged(const QRect& rect);
    // The server's blocks were drawn: what a working session delivers, unlike a notice.
    void BlocksDrawn();
    // The PVR switched Direct mode on or off (a text entry opened or closed).
    void DirectModeNotice(bool on);
    // A recording question that the host answers later was asked, and it was closed unanswered
    // because its session ended.
    void RecordingQuestionAsked();
    void RecordingQuestionDropped();

private:
    void OnDataAvailable(int error);
    void Send(const QByteArray& message, bool countIt);
    void OnMacroBlock(const char* message) override;
    void OnVideoMacroBlock(const char* message) override;
    void OnNotice(quint8 code) override;
    void AskRecordingQuestion();
    void GatherBlocks(quint32 from);
    void UpdateBufferDiagnostics();

    const TickClock& clock;
    EventSocket* socket;
    SessionHost* host = nullptr;
    Screen screen;
    TrafficMeter meter;
    ReceiveBuffer buffer;
    BufferDiagnostics diagnostics;
    bool commConnected = false;
    SessionEndReason disconnectReason = SessionEndReason::Normal;
    qint64 aliveTimer = 0; // when the next keep-alive is due
    int eventDepth = 0;
    bool questionPending = false;
    bool questionOpen = false; // asked, and waiting for the host's later answer
    std::function<void(const QByteArray&)> blockObserver;
    QByteArray observedBlocks;
};
