#pragma once

#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUdpSocket>

struct TfirServerOptions {
    QString address = QStringLiteral("127.0.0.2"); // a loopback address of its own
    quint16 port = 1414;                           // 0 lets the system choose
    // The simulated PVR as the TFIR pings it; a request for another address or MAC reads "off".
    QString pvrAddress = QStringLiteral("127.0.0.1");
    QString pvrMac = QStringLiteral("00:00:00:00:00:00");
    int bootMilliseconds = 3000; // from the power-on code to the PVR being on
    // Faults for tests.
    bool neverAnswer = false;
    int answerDelayMilliseconds = 0;
    bool wrongSequence = false;
};

// The simulated TFIR: answers status requests with the PVR's power state, switches the PVR on
// when the power-on code arrives (after its boot time), and passes other IR codes on as keys.
class TfirServer : public QObject {
    Q_OBJECT
public:
    explicit TfirServer(const TfirServerOptions& options, QObject* parent = nullptr);

    bool Listen(QString* error = nullptr);
    quint16 Port() const { return socket.localPort(); }
    QString Address() const { return options.address; }

    void SetPvrOn(bool on) { pvrOn = on; }
    bool PvrOn() const { return pvrOn; }
    bool Booting() const { return bootTimer.isActive(); }
    QStringList LogLines() const { return log; }

signals:
    void PoweredOn();
    void IrCode(quint16 code);
    void MessageLogged(const QString& line);

private:
    void ReadPending();
    void Handle(const QByteArray& d, const QHostAddress& sender, quint16 senderPort);
    void Log(const QString& line);

    TfirServerOptions options;
    QUdpSocket socket;
    QTimer bootTimer;
    bool pvrOn = true;
    QStringList log;
};
