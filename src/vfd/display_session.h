#pragma once

#include "profiles/connection_profile.h"
#include "protocol/vfd_elements.h"
#include "protocol/vfd_frames.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class EventSocket;
class TickClock;

// The link to the PVR's display server: one TCP connection on which the server sends 48-byte
// display frames back to back and the viewer sends nothing but a keep-alive byte (0x0D) at most
// once a second. Frames are cut out of the stream whatever the pieces it arrives in, and handed
// on one by one in arrival order.
class DisplaySession : public QObject {
    Q_OBJECT
public:
    static constexpr char kKeepAliveByte = 0x0D;
    static constexpr qint64 kKeepAliveIntervalMs = 1000;
    static constexpr int kReceiveBufferBytes = 0x20000;

    explicit DisplaySession(const TickClock& clock, QObject* parent = nullptr);
    ~DisplaySession() override;

    // Starts the connect to the profile's toppyIp and toppyVfdPort. False when it cannot even
    // start (no address): then no socket event follows, and *reason says why.
    bool OpenDisplaySocket(const ConnectionProfile& profile, QString* reason = nullptr);
    // Closes the connection, or ends the connect under way at once; Closed follows.
    void CloseDisplaySocket();
    // On the 100 ms timer: sends the keep-alive byte when it is due.
    void SendKeepAliveByte();

    bool CommConnected() const { return commConnected; }
    qint64 AliveTimer() const { return aliveTimer; }
    // Why the last attempt or connection failed, in the socket layer's words.
    QString ErrorText() const;
    // The connected event's error for a name that could not be looked up.
    static bool IsLookupFailure(int error);
    // Bytes of a frame that has not fully arrived yet.
    int PendingFrameBytes() const { return frames.Pending(); }

signals:
    // The connected event, whatever its error; a failed attempt is followed by Closed.
    void Connected(int error);
    void Closed(int error);
    void FrameReceived(const QByteArray& frame);

private:
    void OnConnected(int error);
    void OnClosed(int error);
    void OnDataAvailable(int error);

    const TickClock& clock;
    EventSocket* socket;
    bool commConnected = false;
    qint64 aliveTimer = 0; // never reset between sessions
    FrameAssembler frames;
};
