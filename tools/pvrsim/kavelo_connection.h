#pragma once

#include "kavelo_server_options.h"
#include "protocol/protocol.h"

#include <QByteArray>
#include <QImage>
#include <QObject>

class QTcpSocket;

// One client of the Kavelo server: cuts the client's messages out of its stream and keeps the
// client's own picture stream (what it was sent last, so that only changed blocks follow), with
// the configured faults applied to what is written.
class KaveloConnection : public QObject {
    Q_OBJECT
public:
    // Takes over the socket.
    KaveloConnection(QTcpSocket* socket_, const KaveloFaults& faults_, QObject* parent = nullptr);

    bool LoggedIn() const { return loggedIn; }
    void SetLoggedIn() { loggedIn = true; }
    // Counts a key message of this client; the count so far.
    int CountKey() { return ++keysTaken; }

    // The whole picture, the base of later changes. A configured flood goes first.
    void SendFirstPicture(const QImage& picture);
    // The blocks that differ from what this client was sent last.
    void SendChanges(const QImage& picture);
    void SendNotice(kavelo::Notice notice);
    void SendVideoFrame(const QImage& frame);
    void Abort();

signals:
    // Unknown types are reported too (4 bytes are consumed for them).
    void MessageReceived(KaveloConnection* connection, quint32 type, quint32 argument);
    void Closed(KaveloConnection* connection);

private:
    void OnReadyRead();
    void OnDisconnected();
    void Queue(const QByteArray& messages);
    void Append(const QByteArray& messages);
    void Pump();
    bool WriteSplit(int* pieces);
    void AppendJunk(QByteArray* out);

    QTcpSocket* socket;
    KaveloFaults faults;
    QByteArray input;
    QByteArray output;
    qsizetype outputPos = 0;
    QImage sent;   // what the client has been sent
    QImage latest; // the newest picture while a flood runs
    bool loggedIn = false;
    bool closed = false;
    bool finishing = false; // nothing more is queued; close once written
    bool pumping = false;
    int floodLeft = 0;
    int floodFrame = 0;
    int keysTaken = 0;
    quint32 faultCounter = 0;
};
