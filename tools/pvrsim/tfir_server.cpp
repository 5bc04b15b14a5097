/*
 * Answers status requests and takes infrared codes as UDP datagrams on a loopback address.
 * ReadPending hands each datagram to Handle, which checks the framing, logs the message and acts
 * on its command byte. The power state pvrOn is shared: the boot timer sets it here, the owner
 * sets it through SetPvrOn, and status replies report it.
 */
#include "tfir_server.h"

#include <QNetworkDatagram>
#include <QtEndian>

namespace {

constexpr quint8 kStart = 0x02;
constexpr quint8 kEnd = 0x03;
constexpr quint16 kPowerOnCode = 0x50AF;

// Takes two hex digits at every third position, so the separators are skipped unread: for i = 1 it
// reads characters 3 and 4. A part that is not hex becomes 0.
QByteArray MacBytes(const QString& mac)
{
    QByteArray bytes;
    for (int i = 0; i < 6; ++i)
        bytes.append(char(mac.mid(3 * i, 2).toInt(nullptr, 16)));
    return bytes;
}

} // namespace

TfirServer::TfirServer(const TfirServerOptions& options_, QObject* parent)
    : QObject(parent), options(options_)
{
    bootTimer.setSingleShot(true);
    // The state changes before the signal, so receivers already see the PVR as on.
    connect(&bootTimer, &QTimer::timeout, this, [this] {
        pvrOn = true;
        Log(QStringLiteral("BOOTED"));
        emit PoweredOn();
    });
    connect(&socket, &QUdpSocket::readyRead, this, &TfirServer::ReadPending);
}

bool TfirServer::Listen(QString* error)
{
    // Parses only literal addresses; a host name gives a null address and is refused below.
    const QHostAddress address(options.address);
    // Loopback only: the simulator never listens where another machine could reach it.
    if (address.isNull() || !address.isLoopback()) {
        if (error)
            *error = QStringLiteral("the TFIR address must be a loopback address: %1")
                         .arg(options.address);
        return false;
    }
    if (!socket.bind(address, options.port)) {
        if (error)
            *error = QStringLiteral("TFIR %1:%2: %3")
                         .arg(options.address)
                         .arg(options.port)
                         .arg(socket.errorString());
        return false;
    }
    return true;
}

void TfirServer::Log(const QString& line)
{
    log << line;
    emit MessageLogged(line);
}

void TfirServer::ReadPending()
{
    // One readyRead can stand for several datagrams, so all waiting ones are taken.
    while (socket.hasPendingDatagrams()) {
        const QNetworkDatagram d = socket.receiveDatagram();
        Handle(d.data(), d.senderAddress(), quint16(d.senderPort()));
    }
}

void TfirServer::Handle(const QByteArray& d, const QHostAddress& sender, quint16 senderPort)
{
    // The size test comes first because the byte accesses here and just below need three bytes.
    if (d.size() < 3 || quint8(d[0]) != kStart || quint8(d.back()) != kEnd) {
        Log(QStringLiteral("JUNK %1").arg(QString::fromLatin1(d.toHex())));
        return;
    }
    const quint8 seq = quint8(d[1]);
    const quint8 command = quint8(d[2]);
    // Layout of the 14 bytes: start, sequence, command, four address bytes in big-endian order,
    // six MAC bytes, end.
    if (command == 0x2A && d.size() == 14) {
        const QHostAddress ping(qFromBigEndian<quint32>(d.constData() + 3));
        const bool ours =
            ping == QHostAddress(options.pvrAddress) && d.mid(7, 6) == MacBytes(options.pvrMac);
        Log(QStringLiteral("STATUS seq=%1 %2 %3")
                .arg(seq)
                .arg(ping.toString(), QString::fromLatin1(d.mid(7, 6).toHex(':'))));
        if (options.neverAnswer)
            return;
        QByteArray reply(5, '\0');
        reply[0] = char(kStart);
        // The cast wraps the altered number, so 255 becomes 0.
        reply[1] = char(options.wrongSequence ? quint8(seq + 1) : seq);
        // Reads as on only if both address and MAC match and the PVR is up; while it boots, the
        // answer is still 0x02.
        reply[4] = char(ours && pvrOn ? 0x03 : 0x02);
        // Captures copies, since a delayed reply goes out after this call has returned. It
        // therefore reports the state at the time of the request.
        auto send = [this, reply, sender, senderPort] {
            socket.writeDatagram(reply, sender, senderPort);
        };
        if (options.answerDelayMilliseconds > 0)
            QTimer::singleShot(options.answerDelayMilliseconds, this, send);
        else
            send();
        return;
    }
    if (command == 0x15 && d.size() == 9) {
        // High byte first: 0x50 and 0xAF make 0x50AF.
        const quint16 code = quint16((quint8(d[6]) << 8) | quint8(d[7]));
        Log(QStringLiteral("IR seq=%1 mode=%2 code=0x%3")
                .arg(seq)
                .arg(QString::fromLatin1(d.mid(4, 2).toHex()))
                .arg(code, 4, 16, QLatin1Char('0')));
        // Repeats during the boot are swallowed without restarting the timer. Once the PVR is on,
        // the same code is passed on like any other.
        if (code == kPowerOnCode && !pvrOn) {
            if (!bootTimer.isActive())
                bootTimer.start(options.bootMilliseconds);
            return;
        }
        emit IrCode(code);
        return;
    }
    Log(QStringLiteral("UNKNOWN %1").arg(QString::fromLatin1(d.toHex())));
}
