/*
 * Builds the two datagrams sent to the device and checks whether a received one answers a given
 * request. The builders put the caller's sequence number in byte 1, and MatchStatusReply compares
 * that byte, so a caller must keep the number it sent. The builders write the output message only
 * on success.
 */
#include "protocol/tfir_protocol.h"

#include "platform/ansi_codepage.h"

#include <QRegularExpression>

namespace tfir {

bool ModeCodePair(int mode, quint8* first, quint8* second)
{
    static const quint8 pairs[5][2] = {
        {0x40, 0x2C}, {0x92, 0x00}, {0x92, 0x99}, {0x04, 0xFB}, {0x0A, 0x80}};
    // Modes count from 1 and the table from 0: mode 3 reads row 2, 0x92 and 0x99.
    if (mode < 1 || mode > 5)
        return false;
    *first = pairs[mode - 1][0];
    *second = pairs[mode - 1][1];
    return true;
}

namespace {

// Dotted IPv4 as the sockets library parses it for a datagram's payload: four decimal parts.
bool ParseIPv4(const QString& text, quint8 octets[4])
{
    static const QRegularExpression dotted(
        QStringLiteral("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})$"));
    const QRegularExpressionMatch m = dotted.match(FromAnsi(ToAnsi(text)));
    if (!m.hasMatch())
        return false;
    for (int i = 0; i < 4; ++i) {
        const int value = m.captured(i + 1).toInt();
        // Three digits can reach 999, so the range is checked here. Octets stored before a failing
        // part stay changed.
        if (value > 255)
            return false;
        octets[i] = quint8(value);
    }
    return true;
}

} // namespace

bool StatusRequest(quint8 seq, const QString& pingIp, const QString& pingMac, QByteArray* message,
                   QString* error)
{
    QByteArray m(kStatusRequestLength, '\0');
    m[0] = char(kStart);
    m[1] = char(seq);
    m[2] = char(kStatusRequest);
    quint8 octets[4] = {255, 255, 255, 255};
    if (!ParseIPv4(pingIp, octets))
        std::fill_n(octets, 4, quint8(255));
    for (int i = 0; i < 4; ++i)
        m[3 + i] = char(octets[i]);
    // The pairs stand at fixed places; whatever separates them is not looked at.
    static const QRegularExpression hexPair(QStringLiteral("^[0-9A-Fa-f]{2}$"));
    for (int i = 0; i < 6; ++i) {
        // Pairs start at 0, 3, 6, 9, 12 and 15. Text that is too short gives a short or empty
        // pair, which fails the match.
        const QString pair = pingMac.mid(3 * i, 2);
        if (!hexPair.match(pair).hasMatch()) {
            if (error)
                *error = QStringLiteral("The MAC address '%1' of the connection profile is not "
                                        "valid: '%2' is not a hexadecimal number.")
                             .arg(pingMac, pair);
            return false;
        }
        m[7 + i] = char(pair.toInt(nullptr, 16));
    }
    m[13] = char(kEnd);
    *message = m;
    return true;
}

bool IRCodeMessage(quint8 seq, int mode, quint16 code, QByteArray* message)
{
    quint8 first = 0;
    quint8 second = 0;
    if (!ModeCodePair(mode, &first, &second))
        return false;
    // Byte 3 stays 0. Code 0x50AF goes out as 0x50, 0xAF.
    const char bytes[kIRCodeLength] = {
        char(kStart), char(seq),       char(kIRCode),     0,         char(first),
        char(second), char(code >> 8), char(code & 0xFF), char(kEnd)};
    *message = QByteArray(bytes, kIRCodeLength);
    return true;
}

bool MatchStatusReply(const QByteArray& datagram, int seq, bool* powerOn)
{
    // The size test comes first so that bytes 0, 1 and 4 exist. Without the range test, seq 256
    // would be cut to 0 and match a reply numbered 0.
    if (datagram.size() < 5 || quint8(datagram[0]) != kStart || seq < 0 ||
        quint8(datagram[1]) != quint8(seq) || seq > 255)
        return false;
    *powerOn = (quint8(datagram[4]) & 1) != 0;
    return true;
}

} // namespace tfir
