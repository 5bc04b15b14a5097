#pragma once

#include "kavelo_server_options.h"
#include "message_log.h"
#include "osd_model.h"
#include "osd_renderer.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

class KaveloConnection;

// The simulated PVR's Kavelo server on 127.0.0.1: logs clients in, streams the OSD as macro
// blocks (the whole picture after the login, then what changes), applies remote keys and typed
// characters to one OSD shared by all clients, answers frame captures with a test card, and
// reboots on request. Unknown client message types are logged and skipped as 4-byte messages;
// messages before a good login are logged and otherwise ignored. A refused login is answered
// with the notice and the connection stays open.
class KaveloServer : public QObject {
    Q_OBJECT
public:
    explicit KaveloServer(const KaveloServerOptions& options_, QObject* parent = nullptr);
    ~KaveloServer() override;

    bool Listen(QString* error = nullptr);
    bool IsListening() const { return server.isListening(); }
    quint16 Port() const { return port; }

    // The OSD as it stands; a client that drew every block it was sent shows exactly this.
    QImage Picture() const { return picture; }
    const OsdModel& Model() const { return model; }
    bool HideOsd() const { return hideOsd; }
    QStringList LogLines() const { return log.Lines(); }
    int ClientCount() const { return int(connections.size()); }

    // The time in the channel banner; a fixed 20:15 until set.
    void SetClock(QTime time);

    // The PVR without power: no connections until PowerOn(), which listens on the same port.
    void PowerOff();
    bool PowerOn();
    // A remote key that reached the PVR some other way (the TFIR's infrared).
    void PressKey(quint32 code);

signals:
    void MessageLogged(const QString& line);
    void PictureChanged();
    void HideOsdChanged(bool hide);
    void RebootStarted();
    void RebootFinished();

private:
    void OnNewConnection();
    void OnMessage(KaveloConnection* connection, quint32 type, quint32 argument);
    void OnClosed(KaveloConnection* connection);
    // Closes one client's session from this side, as a failing server would.
    void Drop(KaveloConnection* connection);
    void Login(KaveloConnection* connection, quint32 hash);
    void Apply(const OsdModel::Reaction& reaction, KaveloConnection* origin);
    void Refresh();
    void Reboot();
    void FinishBoot();

    KaveloServerOptions options;
    std::optional<quint32> expectedHash;
    QString passwordError;
    QTcpServer server;
    quint16 port = 0;
    QList<KaveloConnection*> connections;
    OsdModel model;
    OsdRenderer renderer;
    QImage picture;
    bool hideOsd = false;
    MessageLog log;
    QTimer bootTimer;
};
