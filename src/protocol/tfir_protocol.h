#pragma once

#include <QByteArray>
#include <QString>

// The TFIR's datagrams: 0x02, sequence number, command, ..., 0x03; multi-byte values most
// significant byte first.
namespace tfir {

constexpr quint8 kStart = 0x02;
constexpr quint8 kEnd = 0x03;
constexpr quint8 kStatusRequest = 0x2A;
constexpr quint8 kIRCode = 0x15;
constexpr quint16 kPowerOnCode = 0x50AF;
constexpr int kStatusRequestLength = 14;
constexpr int kIRCodeLength = 9;

// Bytes 4 and 5 of an IR code message for remote modes 1 to 5; false for any other mode.
bool ModeCodePair(int mode, quint8* first, quint8* second);

// The status request for the PVR at pingIp/pingMac. The address is parsed as dotted IPv4; one
// that does not parse (the empty text included) is sent as 255.255.255.255. False, with a
// message naming the MAC, when the MAC's pairs at their fixed places are not hexadecimal.
bool StatusRequest(quint8 seq, const QString& pingIp, const QString& pingMac, QByteArray* message,
                   QString* error);

// An IR code message; false for a mode outside 1 to 5.
bool IRCodeMessage(quint8 seq, int mode, quint16 code, QByteArray* message);

// A status reply answers request `seq` when it has at least 5 bytes, starts with 0x02 and
// carries that number; bit 0 of byte 4 tells whether the PVR is on.
bool MatchStatusReply(const QByteArray& datagram, int seq, bool* powerOn);

} // namespace tfir
