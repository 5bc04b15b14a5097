/*
 * Lets several viewers share one PVR session: it turns the session's and the lifecycle's signals
 * into a status, picture updates and a recording question, and passes the viewers' keys and text
 * the other way. UpdateStatus compares a freshly computed StatusNow with the copy in shown and
 * signals just the differences. Remote keys go through heldKeys, which a timer repeats while keys
 * are held. The session, lifecycle and remote are references owned elsewhere, so Detach must run
 * while they still exist.
 */
#include "hub/shared_session.h"

#include "protocol/protocol.h"
#include "remote/remote_keys.h"

#include <utility>

namespace {

using SessionState = ConnectionLifecycle::SessionState;

// An index outside the list of models becomes kNoModel, so viewers never get one they cannot look
// up.
int ModelOf(const ConnectionProfile& profile)
{
    const int model = profile.remoteImageIndex;
    return model >= 0 && model < remote::ModelNames().size() ? model : remote::kNoModel;
}

// Appends one block message: the id, the pixel count, then the pixels, four bytes each. A block of
// 64 pixels takes 8 + 64 * 4 = 264 bytes. The write pointer is taken after the resize, which may
// move the buffer.
void AppendBlock(QByteArray& out, qint32 id, const MacroBlock& block)
{
    const qsizetype at = out.size();
    out.resize(at + 8 + qsizetype(block.count) * 4);
    char* p = out.data() + at;
    kavelo::PutWord(p, quint32(id));
    kavelo::PutWord(p + 4, block.count);
    for (quint32 i = 0; i < block.count; ++i)
        kavelo::PutWord(p + 8 + 4 * i, block.pixels[i]);
}

} // namespace

SharedSession::SharedSession(KaveloSession& session_, ConnectionLifecycle& lifecycle_,
                             RemoteControl& remote_, const ConnectionHost& host_,
                             const TickClock& clock, bool drawsStatusLine_, QObject* parent)
    : HubModel(parent), session(session_), lifecycle(lifecycle_), remote(remote_), host(host_),
      drawsStatusLine(drawsStatusLine_),
      heldKeys(clock, [this](quint32 code) { session.SendKey(code); }),
      resetState(lifecycle_.State())
{
    repeatTimer.setInterval(int(HeldRemoteKeys::kRepeatIntervalMs));
    // Stops itself once a repeat leaves no key held, so an idle session has no timer running.
    connect(&repeatTimer, &QTimer::timeout, this, [this] {
        heldKeys.Repeat(remote.SessionChanges());
        if (heldKeys.Empty())
            repeatTimer.stop();
    });
    // Filled before the connections are made, so the first signal is compared with the real state
    // and not with an empty status.
    shown = StatusNow();

    // A plain callback that captures this, not a connection, so Qt does not drop it when this
    // object goes: Detach has to clear it.
    session.SetBlockObserver([this](const QByteArray& messages) { emit BlocksDrawn(messages); });
    connect(&session, &KaveloSession::PictureChanged, this, [this](const QRect& rect) {
        // Goes out for every changed area. The status is worked out again here only until the
        // refused password is shown; after that, further drawing leaves it alone.
        emit PictureChanged(rect);
        // The refused password's notice draws its text.
        if (session.DisconnectReason() == SessionEndReason::Auth &&
            shown.state != State::AuthenticationFailed)
            UpdateStatus();
    });
    connect(&session, &KaveloSession::Connected, this, [this](int error) {
        if (error == 0)
            emit PictureReset();
    });
    connect(&session, &KaveloSession::Closed, this, &SharedSession::UpdateStatus);
    connect(&session, &KaveloSession::RecordingQuestionAsked, this,
            &SharedSession::OnQuestionAsked);
    connect(&session, &KaveloSession::RecordingQuestionDropped, this,
            &SharedSession::CloseQuestion);
    // The lifecycle's status line goes through ShowStatus, which also updates the picture; its
    // other view changes need the status alone.
    connect(&lifecycle, &ConnectionLifecycle::StatusChanged, this, &SharedSession::ShowStatus);
    connect(&lifecycle, &ConnectionLifecycle::ViewChanged, this, &SharedSession::UpdateStatus);
    connect(&lifecycle, &ConnectionLifecycle::PictureChanged, this, [this](const QRect& rect) {
        emit PictureChanged(rect);
        emit PictureReset();
    });
    connect(&remote.Direct(), &DirectMode::Changed, this, &HubModel::DirectModeChanged);
}

SharedSession::~SharedSession()
{
    // Does nothing when a holder has detached already, so the references, perhaps dangling by now,
    // are not touched.
    Detach();
}

void SharedSession::Detach()
{
    // The flag is cleared first, so a second call returns before it uses any of the parts.
    if (!std::exchange(attached, false))
        return;
    session.SetBlockObserver(nullptr);
    // Cuts every connection from each part to this object, lambdas included, since they were
    // connected with this as their context.
    for (QObject* part : {static_cast<QObject*>(&session), static_cast<QObject*>(&lifecycle),
                          static_cast<QObject*>(&remote.Direct())})
        part->disconnect(this);
}

QString SharedSession::StateName(State state)
{
    switch (state) {
    case State::Disconnected:
        return QStringLiteral("Disconnected");
    case State::SwitchingOn:
        return QStringLiteral("SwitchingOn");
    case State::Connecting:
        return QStringLiteral("Connecting");
    case State::Connected:
        return QStringLiteral("Connected");
    case State::Reconnecting:
        return QStringLiteral("Reconnecting");
    case State::AuthenticationFailed:
        return QStringLiteral("AuthenticationFailed");
    }
    return {};
}

HubModel::Status SharedSession::CurrentStatus() const
{
    // The byte counts are read at each call and are not part of UpdateStatus's comparison, so
    // traffic alone emits no StatusChanged.
    Status status = shown;
    status.bytesIn = quint64(session.Meter().ReceivedBytes());
    status.bytesOut = quint64(session.Meter().SentBytes());
    return status;
}

// Works out the status from the profile, the lifecycle's state and the session's end reason, and
// changes nothing. The lifecycle's own text is the default; the idle, connected and sleeping
// states replace it.
HubModel::Status SharedSession::StatusNow() const
{
    const ConnectionProfile& profile = host.CurrentProfile();
    Status next;
    next.profile = profile.profileName;
    next.remoteModel = ModelOf(profile);
    next.text = lifecycle.StatusText().isEmpty() ? KaveloSession::kDisconnectedText
                                                 : lifecycle.StatusText();
    switch (lifecycle.State()) {
    case SessionState::Idle:
    case SessionState::Disconnecting:
        // The lifecycle's line still holds the last attempt's "Trying ..." here.
        if (session.DisconnectReason() == SessionEndReason::Auth) {
            next.state = State::AuthenticationFailed;
            next.text = KaveloSession::kAuthFailedText;
        } else {
            next.state = State::Disconnected;
            next.text = KaveloSession::kDisconnectedText;
        }
        break;
    case SessionState::Trying:
        // With the TFIR in use, the trying phase is reported as switching the PVR on.
        next.state = profile.tfirInUse ? State::SwitchingOn : State::Connecting;
        break;
    case SessionState::Connecting:
        next.state = State::Connecting;
        break;
    case SessionState::Connected:
        // The status line stays at its "Trying" text while the picture is live. A refused
        // password is said at once, while the PVR may still hold the session open.
        if (session.DisconnectReason() == SessionEndReason::Auth) {
            next.state = State::AuthenticationFailed;
            next.text = KaveloSession::kAuthFailedText;
        } else {
            next.state = State::Connected;
            next.text = kConnectedText;
        }
        break;
    case SessionState::Reconnecting:
        next.state = State::Reconnecting;
        next.reconnectSeconds = int(lifecycle.ReconnectSeconds());
        break;
    case SessionState::Sleeping:
        next.state = State::Disconnected;
        next.text = KaveloSession::kDisconnectedText;
        break;
    }
    return next;
}

void SharedSession::UpdateStatus()
{
    const Status next = StatusNow();
    const bool stateChanged = next.state != shown.state;
    if (!stateChanged && next.text == shown.text &&
        next.reconnectSeconds == shown.reconnectSeconds && next.profile == shown.profile &&
        next.remoteModel == shown.remoteModel)
        return;
    // Stored before the signals, so a slot that asks for CurrentStatus gets the new one.
    shown = next;
    if (stateChanged) {
        const QString name = StateName(next.state);
        // Line breaks become spaces to keep the log entry on one line. A text equal to the state's
        // name is not repeated: "Connected", not "Connected: Connected".
        const QString text = QString(next.text).replace(u'\n', u' ');
        emit LogLine(text == name ? name : name + QStringLiteral(": ") + text);
    }
    // Also sent when the text or seconds alone changed: a countdown from 10 to 9 reaches the
    // viewers but writes no log line.
    emit StatusChanged();
}

void SharedSession::ShowStatus(const QString& text, const QColor& colour)
{
    // The live picture shows the status line as Kavelo's does; the PVR's blocks draw over it.
    if (drawsStatusLine)
        session.Picture().ShowStatusText(text, colour);
    emit PictureChanged(session.Picture().LivePicture().rect());
    // The countdown's seconds change the text alone: viewers show it from the status, and the
    // snapshot would be the same each second.
    if (lifecycle.State() != resetState || lifecycle.State() != SessionState::Reconnecting)
        emit PictureReset();
    // Kept for the next line's test. The first line after a change from Connected to Reconnecting
    // resets the pictures, the following countdown lines do not, and any other state resets them
    // at each line.
    resetState = lifecycle.State();
    UpdateStatus();
}

const QImage& SharedSession::Picture() const
{
    return session.Picture().LivePicture();
}

// Packs the cached blocks into one run of messages, from which a viewer can build the picture
// without the earlier traffic. Video blocks come first, with ids from kFirstVideoBlockId up, then
// the others under their plain index. Blocks with no pixels are left out.
HubModel::Snapshot SharedSession::PictureSnapshot() const
{
    const Screen& screen = session.Picture();
    Snapshot snapshot;
    snapshot.backgroundColorRef = screen.BGColor();
    // Video blocks only while the frame shows them: a cleared frame keeps its cache.
    if (screen.VideoCaptured()) {
        for (int i = 0; i < kavelo::kBlockCount; ++i) {
            const MacroBlock& block = screen.CachedVideoBlock(i);
            if (block.count > 0)
                AppendBlock(snapshot.messages, kavelo::kFirstVideoBlockId + i, block);
        }
    }
    for (int i = 0; i < kavelo::kBlockCount; ++i) {
        const MacroBlock& block = screen.CachedBlock(i);
        if (block.count > 0)
            AppendBlock(snapshot.messages, i, block);
    }
    return snapshot;
}

bool SharedSession::PressKey(quint32 code)
{
    if (!session.CommConnected())
        return false;
    // The session count goes with the key, so that heldKeys can tell a key pressed in an earlier
    // session from one of this session.
    heldKeys.Press(code, remote.SessionChanges());
    // Restarts a timer already running, so a second key also puts off the next repeat of the first
    // by a full interval.
    repeatTimer.start();
    return true;
}

void SharedSession::ReleaseKey(quint32 code)
{
    // Needs no connection check, unlike a press: a key must be let go of even after the session
    // has closed.
    heldKeys.Release(code, remote.SessionChanges());
    if (heldKeys.Empty())
        repeatTimer.stop();
}

void SharedSession::ReleaseKeys()
{
    heldKeys.ReleaseAll(remote.SessionChanges());
    repeatTimer.stop();
}

void SharedSession::KeyDown(quint8 virtualKey, const QString& text, Qt::KeyboardModifiers modifiers)
{
    // Goes to the keyboard handling with no connection check here and no result for the caller.
    remote.Keyboard().KeyDown(virtualKey, text, modifiers);
}

void SharedSession::KeyUp(quint8 virtualKey, Qt::KeyboardModifiers modifiers)
{
    remote.Keyboard().KeyUp(virtualKey, modifiers);
}

bool SharedSession::TypeText(const QString& text)
{
    if (!session.CommConnected())
        return false;
    // A line break goes as 13 10, as in a paste.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit == u'\r' || unit == u'\n') {
            session.SendDirectKey(u'\r');
            session.SendDirectKey(u'\n');
            // Skips the line feed of a CR LF pair, which has just been sent. "a\r\nb" goes out as
            // a, 13, 10, b, with one break and not two.
            if (unit == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (unit != 0) {
            // Sent as UTF-16 units, so a character beyond the first 65536 takes two calls. Zero
            // units are dropped.
            session.SendDirectKey(unit);
        }
    }
    return true;
}

bool SharedSession::PasteText(const QString& text)
{
    if (!session.CommConnected())
        return false;
    remote.Paste().PasteText(text);
    return true;
}

bool SharedSession::DirectModeOn() const
{
    return remote.Direct().On();
}

void SharedSession::OnQuestionAsked()
{
    // An older question is closed first, so viewers see its QuestionClosed before the new one
    // arrives, and at most one is open.
    CloseQuestion();
    // Numbers start at 1 and are not reused by this object, so a late answer to question 1 cannot
    // hit question 2. Zero is kept for "none".
    openQuestion = ++lastQuestion;
    emit LogLine(QStringLiteral("recording question asked"));
    emit QuestionAsked(openQuestion, KaveloSession::kRecordingQuestion);
}

void SharedSession::AnswerQuestion(int id, bool yes)
{
    if (id == 0 || id != openQuestion)
        return; // answered already by another viewer, or closed with its session
    // Cleared before the session is told: should that call drop the question, CloseQuestion finds
    // none open and QuestionClosed is sent once.
    openQuestion = 0;
    session.AnswerRecordingQuestion(yes);
    emit LogLine(QStringLiteral("recording question answered %1").arg(yes ? "Yes" : "No"));
    emit QuestionClosed(id);
}

void SharedSession::CloseQuestion()
{
    if (openQuestion == 0)
        return;
    const int id = std::exchange(openQuestion, 0);
    emit QuestionClosed(id);
}
