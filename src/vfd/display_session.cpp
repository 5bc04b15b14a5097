/*
 * Carries display frames from a TCP socket to the FrameReceived signal and sends the keep-alive
 * byte the other way. The socket's events drive it: OnConnected clears the frame assembler,
 * OnDataAvailable feeds it, and OnClosed ends the session. SendKeepAliveByte depends on a caller's
 * timer and does nothing outside a session.
 */
#include "vfd/display_session.h"

#include "platform/event_socket.h"
#include "platform/tick_clock.h"
#include "vfd/vfd_log.h"

#include <QAbstractSocket>
#include <climits>

DisplaySession::DisplaySession(const TickClock& tickClock, QObject* parent)
    : QObject(parent), clock(tickClock), socket(new EventSocket(this))
{
    connect(socket, &EventSocket::SessionConnected, this, &DisplaySession::OnConnected);
    connect(socket, &EventSocket::SessionClosed, this, &DisplaySession::OnClosed);
    connect(socket, &EventSocket::DataAvailable, this, &DisplaySession::OnDataAvailable);
}

DisplaySession::~DisplaySession()
{
    // The socket is a child object, deleted by QObject's destructor after this class's members are
    // gone. A signal it emitted then must not reach the slots here.
    socket->disconnect(this);
}

bool DisplaySession::OpenDisplaySocket(const ConnectionProfile& profile, QString* reason)
{
    const QString host = profile.toppyIp.trimmed();
    if (host.isEmpty()) {
        if (reason)
            *reason = QStringLiteral("no address in the profile");
        return false;
    }
    socket->Connect(host, profile.toppyVfdPort);
    return true;
}

void DisplaySession::CloseDisplaySocket()
{
    // A graceful close would wait for the connect to finish first.
    if (socket->IsConnected())
        socket->Close();
    else
        socket->Abort();
}

QString DisplaySession::ErrorText() const
{
    return socket->ErrorString();
}

bool DisplaySession::IsLookupFailure(int error)
{
    // EventSocket reports a socket error as its number + 1.
    return error == QAbstractSocket::HostNotFoundError + 1;
}

void DisplaySession::SendKeepAliveByte()
{
    if (!commConnected)
        return;
    // The timer starts at 0, so the first call in the first session sends at once. A byte sent at
    // 5000 sets it to 6000, and the next one goes out at the first call after 6000.
    if (clock.NowMs() > aliveTimer) {
        aliveTimer = clock.NowMs() + kKeepAliveIntervalMs;
        socket->Send(QByteArray(1, kKeepAliveByte));
    }
}

void DisplaySession::OnConnected(int error)
{
    commConnected = true;
    // A frame cut short by the end of an earlier session must not be completed by this one.
    frames.Clear();
    if (error == 0)
        socket->SetReceiveBufferSize(kReceiveBufferBytes);
    emit Connected(error);
}

void DisplaySession::OnClosed(int error)
{
    commConnected = false;
    emit Closed(error);
}

void DisplaySession::OnDataAvailable(int error)
{
    if (error != 0)
        return;
    qint64 waiting;
    // Each pass reads no more than the assembler has room for and yields at most one frame, so the
    // loop repeats until the socket is drained or a read brings nothing.
    while ((waiting = socket->BytesAvailable()) > 0) {
        qCDebug(lcVfd, "Rcv=%d", int(qMin<qint64>(waiting, INT_MAX)));
        const qint64 got = socket->Read(frames.WritePos(), frames.Room());
        if (got <= 0)
            break;
        const QByteArray frame = frames.Commit(int(got));
        if (!frame.isEmpty())
            emit FrameReceived(frame);
    }
}
