#pragma once

#include "hub/http_door.h"
#include "hub/hub_model.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebSocketServer>
#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;
class QWebSocket;

namespace hub {

// The page's binary messages: the PVR's block messages in the compact form (u16 id, u16 count,
// count pixel words), behind a type byte. Messages that are not whole blocks are left out.
QByteArray BlocksMessage(const QByteArray& pvrMessages);
QByteArray SnapshotMessage(const HubModel::Snapshot& snapshot);

// Every update passes through buffers of tens to hundreds of KiB per viewer that are freed as soon
// as the sockets took them. The C library would hand the top of the heap back to the system after
// each update (and map large buffers afresh each time), so that the next one faulted in every page
// again: a third of the hub's processor time. A process that serves viewers calls this once at
// start: freed memory up to a bound is kept for the next update instead.
void KeepFreedMemoryForReuse();

// One network interface as the link's host is chosen from it.
struct InterfaceAddresses {
    bool up = false;
    bool loopback = false;
    QList<QHostAddress> addresses;
};
// The host a phone can reach for a server on every address: the first IPv4 address, not a
// loopback one, of the first interface that is up; the host name when there is none.
QString ReachableHost(const QList<InterfaceAddresses>& interfaces, const QString& hostName);

} // namespace hub

// kavelo-hub's web server: the page, the HTTP interface for scripts and the viewers'
// WebSockets, all behind the access token and the front door's limits.
class HubServer : public QObject, private hub::HttpDoor::Routes {
    Q_OBJECT
public:
    struct Options {
        QHostAddress address = QHostAddress(QHostAddress::LocalHost);
        quint16 port = 8413; // 0: any free port
        QByteArray token;
        QString tlsCertFile; // PEM; both set: HTTPS and WSS
        QString tlsKeyFile;
        // Bytes queued to one viewer above which it gets no pictures until it catches up.
        qint64 viewerBacklogLimit = 4 * 1024 * 1024;
        // Every page is pinged this often, and closed when nothing came from it for
        // silentPageMs: what it held is let go.
        int pingIntervalMs = 5000;
        int silentPageMs = 15000;
        // A key held from a page longer than this is let go, and the page told.
        int longestHoldMs = 30000;
        // Milliseconds for those rules; empty: the server's own clock.
        std::function<qint64()> clock;
    };

    HubServer(HubModel& model, const Options& options, QObject* parent = nullptr);
    ~HubServer() override;

    bool Listen(QString* error);
    // Stops listening and closes every viewer's socket; what the viewers held is let go.
    void Close();
    quint16 Port() const { return port_; }
    // What the user opens: http(s)://HOST:PORT/?token=TOKEN. On every address, HOST is one that
    // other machines can reach (see hub::ReachableHost).
    QUrl Link() const;

    int ViewerCount() const { return int(viewers_.size()); }
    // Pings the pages, closes the silent ones and lets go of keys held too long; its own timer
    // calls it every second.
    void CheckPages();
    // The most bytes waiting to go to any one viewer.
    qint64 LargestViewerBacklog() const;

private:
    struct Viewer;

    // What the front door asks.
    bool ShowsToken(const hub::HttpRequest& head) const override;
    std::optional<hub::HttpAnswer> Judge(const hub::HttpRequest& head,
                                         qsizetype* bodyLimit) const override;
    hub::HttpAnswer Serve(const hub::HttpRequest& request) override;
    std::optional<hub::HttpAnswer> JudgeUpgrade(const hub::HttpRequest& head) const override;
    void Upgraded(QTcpSocket* socket) override;
    hub::HttpAnswer Refusal(int status, const QString& message) const override;

    bool Tls() const { return !options_.tlsCertFile.isEmpty(); }
    bool HasToken(const QByteArray& candidate) const;
    bool CookieHasToken(const QByteArray& cookieHeader) const;
    hub::HttpAnswer ServeKey(const hub::HttpRequest& request, const QString& name);
    hub::HttpAnswer ServeText(const hub::HttpRequest& request);
    hub::HttpAnswer ServeRemote();
    hub::HttpAnswer ServeRemotePicture();
    hub::HttpAnswer ServeFile(const QString& name);

    void AcceptViewers();
    QTcpSocket* WireOf(const QWebSocket& socket) const;
    // Why a WebSocket may not open, or empty.
    QString ViewerRefusal(const QUrl& url, const QByteArray& host, const QByteArray& origin,
                          const QByteArray& cookie) const;
    void Refuse(QWebSocket* socket, const QString& reason);
    void Greet(Viewer& viewer);
    void SendPicture(const QByteArray& message);
    void SendText(const QByteArray& message);
    void CheckCaughtUp(Viewer& viewer);
    void HandlePageText(Viewer& viewer, const QString& text);
    void Drop(QWebSocket* socket);
    void LetGoOfAll(Viewer& viewer);
    qint64 Now() const { return options_.clock ? options_.clock() : clock_.elapsed(); }
    QByteArray StatusMessage() const;

    HubModel& model_;
    Options options_;
    hub::HttpDoor door_;
    QWebSocketServer websockets_;
    // The connections handed over as WebSockets: the pictures are written to them directly.
    std::vector<QPointer<QTcpSocket>> wires_;
    QElapsedTimer clock_;
    QTimer watch_;
    quint16 port_ = 0;
    std::vector<std::unique_ptr<Viewer>> viewers_;
    QMap<int, QString> openQuestions_;
    QHash<int, QByteArray> remotePictures_; // PNG by model
};
