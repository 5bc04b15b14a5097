#pragma once

#include "panel_model.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

class KaveloServer;
class QTcpSocket;

struct VfdServerOptions {
    quint16 port = 1415; // 0 lets the system choose
    int tickMs = 500;    // colon blink and ring step; 0: only Tick() moves them (tests)
    bool drop = false;   // fault: every connection is closed at once, before any frame
};

// The simulated PVR's display server on 127.0.0.1: sends the front panel as 48-byte frames to
// every client, at once on connecting, on every change and at least once a second. What clients
// send (the viewer's keep-alive bytes 0x0D) is read and dropped. Follows the Kavelo server's
// PVR, when given one: its clock, channel, recording and standby, and the remote keys it gets.
class VfdServer : public QObject {
    Q_OBJECT
public:
    explicit VfdServer(const VfdServerOptions& options_, KaveloServer* pvr_ = nullptr,
                       QObject* parent = nullptr);
    ~VfdServer() override;

    bool Listen(QString* error = nullptr);
    // The PVR without power: no connections until PowerOn(), on the same port.
    void PowerOff();
    bool PowerOn();
    quint16 Port() const { return port; }
    int ClientCount() const { return int(clients.size()); }
    qint64 BytesFromClients() const { return bytesFromClients; }

    PanelModel& Model() { return model; }
    QByteArray Frame() const { return model.Frame(); }

    // Half a second passes; sends when the panel changed or a second has gone by unsent.
    void Tick();
    // Takes the PVR's state and sends the frame if it changed.
    void Refresh();

private:
    void OnNewConnection();
    void OnKeyLogged(const QString& line);
    void SendToAll(const QByteArray& frame);

    VfdServerOptions options;
    KaveloServer* pvr;
    QTcpServer server;
    quint16 port = 0;
    QList<QTcpSocket*> clients;
    PanelModel model;
    QByteArray lastSent;
    int ticksSinceSend = 0;
    qint64 bytesFromClients = 0;
    QTimer timer;
};
