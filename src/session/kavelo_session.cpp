/*
 * Runs the connection to the server in both directions. Outgoing messages pass through Send, which
 * drops them while disconnected and otherwise counts them before handing them to the socket.
 * Incoming bytes go through ReadFrom into the buffer, which calls back into this object with
 * complete messages; blocks are handed to the screen as they come, and the redraw and its signals
 * follow once the waiting bytes are taken. A recording notice instead queues a question, which the
 * host answers at once or later through AnswerRecordingQuestion.
 */
#include "session/kavelo_session.h"

#include "platform/byte_source.h"
#include "platform/event_socket.h"
#include "platform/tick_clock.h"
#include "protocol/protocol.h"

#include <QMetaObject>
#include <algorithm>
#include <utility>

using namespace kavelo;

KaveloSession::KaveloSession(const TickClock& clock_, QObject* parent)
    : QObject(parent), clock(clock_), socket(new EventSocket(this)), meter(clock_)
{
    connect(socket, &EventSocket::SessionConnected, this, [this](int error) {
        if (error == 0) {
            commConnected = true;
            socket->SetReceiveBufferSize(kSocketReceiveBuffer);
        }
        emit Connected(error);
    });
    connect(socket, &EventSocket::SessionClosed, this, [this](int error) {
        // Cleared before the signals go out, so a slot that tries to send from them sends nothing.
        commConnected = false;
        if (questionOpen) {
            // The question belonged to the session that ended.
            questionOpen = false;
            questionPending = false;
            emit RecordingQuestionDropped();
        }
        emit Closed(error);
    });
    connect(socket, &EventSocket::DataAvailable, this, &KaveloSession::OnDataAvailable);
}

KaveloSession::~KaveloSession() = default;

void KaveloSession::Open(const QString& hostName, quint16 port)
{
    buffer.Clear();
    socket->Connect(hostName, port);
}

void KaveloSession::Close()
{
    socket->Close();
}

void KaveloSession::Send(const QByteArray& message, bool countIt)
{
    // Tested before the meter, so a dropped message is not counted either.
    if (!commConnected)
        return;
    if (countIt)
        meter.CountSent(static_cast<qint32>(message.size()));
    else
        meter.CountKeepAlive(static_cast<qint32>(message.size()));
    socket->Send(message);
}

void KaveloSession::SendKeepAlive()
{
    if (!commConnected)
        return;
    const qint64 now = clock.NowMs();
    // Strictly later than the due time: with 5000 stored, the message goes out at 5001 at the
    // earliest and the next is due at 6001. Other messages do not postpone it.
    if (now <= aliveTimer)
        return;
    Send(ClientMessage(MSG_KeepAlive), false);
    aliveTimer = now + kKeepAliveIntervalMs;
}

void KaveloSession::SendLogin(quint32 pwdHash)
{
    Send(ClientMessage(MSG_Login, pwdHash), true);
}

void KaveloSession::SendKey(quint32 code)
{
    Send(ClientMessage(MSG_Key, code), true);
}

void KaveloSession::SendHideOsd(bool hide)
{
    Send(ClientMessage(MSG_HideOsd, hide ? 1 : 0), true);
}

void KaveloSession::SendReboot()
{
    Send(ClientMessage(MSG_Reboot), true);
}

void KaveloSession::SendCaptureFrame()
{
    Send(ClientMessage(MSG_CaptureFrame), true);
}

void KaveloSession::SendDirectKey(quint32 code)
{
    Send(ClientMessage(MSG_DirectKey, code), true);
}

void KaveloSession::SetDiagnosticsShown(bool shown)
{
    diagnostics.shown = shown;
    UpdateBufferDiagnostics();
}

void KaveloSession::UpdateBufferDiagnostics()
{
    if (!diagnostics.shown)
        return;
    const quint64 size = buffer.Size();
    // Widened to 64 bits because an offset above about 42.9 million times 100 would overflow 32
    // bits. With 262144 bytes written in a 1048576-byte buffer the fill is 25.
    diagnostics.bufferFill = int(quint64(buffer.WriteOffset()) * 100 / size);
    diagnostics.readPosition = int(quint64(buffer.ReadOffset()) * 100 / size);
    diagnostics.bufferSizeText = FormatByteCount(qint64(size));
}

void KaveloSession::OnDataAvailable(int error)
{
    if (error != 0)
        return;
    ReadFrom(*socket);
}

void KaveloSession::ReadFrom(ByteSource& source)
{
    // A run nested inside a modal box keeps the lower dirty mark of the run around it.
    if (eventDepth++ == 0)
        screen.BeginDataEvent();
    // At least 1, since it is a divisor below and also the free space asked for: a full buffer
    // then still grows, and Read has room for at least one byte.
    const quint32 sendBuffer = quint32(std::max(source.SendBufferSize(), 1));
    qint64 largestWaiting = 0;
    if (diagnostics.shown)
        screen.SetRedrawProgress([this](int percent) { diagnostics.redrawProgress = percent; });

    // Read everything that is waiting now, then go back to the event loop; an incomplete
    // message stays at the front of the buffer until the next data event.
    for (;;) {
        UpdateBufferDiagnostics();
        // Doubles at most once per pass, so the free space may still be below the send-buffer
        // size; Read is therefore limited by what is actually free.
        buffer.GrowIfNeeded(sendBuffer);
        const qint64 waiting = source.BytesAvailable();
        largestWaiting = std::max(largestWaiting, waiting);
        if (diagnostics.shown)
            diagnostics.socketBacklog = int(largestWaiting * 100 / sendBuffer);
        const qint64 received = source.Read(buffer.WritePos(), buffer.Free());
        if (received > 0) {
            buffer.Commit(quint32(received));
            meter.CountReceived(qint32(received));
        }
        // Noted before TakeMessages advances the read offset; GatherBlocks needs the old position
        // to find the messages just handed on.
        const quint32 taken = buffer.ReadOffset();
        buffer.TakeMessages(*this);
        if (blockObserver)
            GatherBlocks(taken);
        // Tested only after TakeMessages, so the last pass also offers what the buffer holds
        // before the loop ends.
        if (received <= 0)
            break;
    }

    // Has to be read before EndEvent, which puts the size back to the initial one.
    const bool shrink = buffer.Size() != ReceiveBuffer::kInitialSize;
    buffer.EndEvent();
    if (shrink)
        UpdateBufferDiagnostics();
    screen.RedrawVideoMacroBlocks();
    const QRect touched = screen.RedrawMacroBlocks();
    screen.SetRedrawProgress(nullptr);
    if (diagnostics.shown)
        diagnostics.redrawProgress = 0;
    // Lowered before the signals, so a data event started from a slot of the outermost run counts
    // as a new one and calls BeginDataEvent again.
    --eventDepth;
    if (!touched.isEmpty()) {
        emit PictureChanged(touched);
        emit BlocksDrawn();
    }
    if (blockObserver && !observedBlocks.isEmpty()) {
        // The member is emptied before the call, so a data event started by the observer does not
        // deliver the same blocks twice.
        const QByteArray blocks = std::exchange(observedBlocks, {});
        blockObserver(blocks);
    }
}

namespace {

// Copies the block messages among the bytes handed on, leaving the notices out.
class BlockGatherer : public MessageSink {
public:
    explicit BlockGatherer(QByteArray& to) : out(to) {}
    void OnMacroBlock(const char* message) override { Append(message); }
    void OnVideoMacroBlock(const char* message) override { Append(message); }
    void OnNotice(quint8) override {}

private:
    void Append(const char* message)
    {
        // Two header words and then the counted words: a count of 3 copies 20 bytes, and the cap
        // of 256 limits a message to 1032.
        out.append(message, qsizetype(8 + 4 * std::min<quint32>(GetWord(message + 4), 256)));
    }
    QByteArray& out;
};

} // namespace

void KaveloSession::GatherBlocks(quint32 from)
{
    // The bytes just handed on still lie in the buffer from the old read offset; going over the
    // same bytes a second time cuts the same messages, and keeps the receive path as it is while
    // nobody observes.
    if (buffer.ReadOffset() <= from)
        return;
    BlockGatherer gatherer(observedBlocks);
    // WritePos() minus WriteOffset() is the start of the storage. With from at 100 and the write
    // offset at 1140, 1040 bytes are gone over; an incomplete message at their end stops this pass
    // just as it stopped the first. It must run before EndEvent, which may move the bytes.
    ReceiveBuffer::Dispatch(buffer.WritePos() - buffer.WriteOffset() + from,
                            buffer.WriteOffset() - from, gatherer);
}

void KaveloSession::OnMacroBlock(const char* message)
{
    screen.StoreMacroBlock(message);
}

void KaveloSession::OnVideoMacroBlock(const char* message)
{
    screen.StoreVideoMacroBlock(message);
}

void KaveloSession::OnNotice(quint8 code)
{
    HandleNotice(code);
}

void KaveloSession::HandleNotice(quint8 code)
{
    switch (code) {
    case NOTICE_RecordingActive:
        // Asked once the data event is over, so that blocks arriving while the box is open
        // are still taken and drawn.
        if (host && !questionPending) {
            // Set when the call is queued, not when it runs, so a second notice in the same data
            // event queues no second question.
            questionPending = true;
            QMetaObject::invokeMethod(this, &KaveloSession::AskRecordingQuestion,
                                      Qt::QueuedConnection);
        }
        break;
    case NOTICE_AuthFailed:
        // Stored before the signal, so a slot already sees the new reason.
        disconnectReason = SessionEndReason::Auth;
        screen.ShowStatusText(kAuthFailedText, Qt::red);
        emit PictureChanged(screen.LivePicture().rect());
        break;
    case NOTICE_DirectModeOn:
        emit DirectModeNotice(true);
        break;
    case NOTICE_DirectModeOff:
        emit DirectModeNotice(false);
        break;
    default:
        break;
    }
}

void KaveloSession::AskRecordingQuestion()
{
    if (host && host->AnswersRecordingQuestionLater()) {
        // Pending until the answer, so that repeated notices ask once.
        questionOpen = commConnected;
        questionPending = questionOpen;
        if (questionOpen)
            emit RecordingQuestionAsked();
        return;
    }
    // The pending mark stays set while the host is asking, so notices taken meanwhile do not queue
    // another question.
    const bool yes = host && host->AskSendSwitchOffWhileRecording();
    questionPending = false;
    if (yes)
        SendKey(kSwitchOffKeyCode);
}

bool KaveloSession::AnswerRecordingQuestion(bool yes)
{
    if (!questionOpen)
        return false;
    // Closed before the key is sent, so a second answer gets false and sends nothing.
    questionOpen = false;
    questionPending = false;
    if (yes)
        SendKey(kSwitchOffKeyCode);
    return true;
}
