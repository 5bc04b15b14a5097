#pragma once

#include <QByteArray>
#include <QtGlobal>

// The Kavelo session's wire format: little-endian 32-bit words in both directions.
namespace kavelo {

constexpr int kScreenWidth = 720;
constexpr int kScreenHeight = 576;
constexpr int kBlockSize = 16;
constexpr int kBlocksPerRow = kScreenWidth / kBlockSize;       // 45
constexpr int kBlockRows = kScreenHeight / kBlockSize;         // 36
constexpr int kBlockCount = kBlocksPerRow * kBlockRows;        // 1620
constexpr int kPixelsPerBlock = kBlockSize * kBlockSize;       // 256
constexpr int kMaxBlockMessageBytes = 8 + 4 * kPixelsPerBlock; // 1032

// Client to server: word 0 is the type.
enum ClientMessageType : quint32 {
    MSG_KeepAlive = 0,
    MSG_Login = 1,
    MSG_Key = 3,
    MSG_HideOsd = 4,
    MSG_Reboot = 5,
    MSG_CaptureFrame = 6,
    MSG_DirectKey = 7,
};

// Server to client: identifier word, count word, count further words.
constexpr qint32 kFirstVideoBlockId = 3000;
constexpr qint32 kLastVideoBlockId = kFirstVideoBlockId + kBlockCount - 1; // 4619
constexpr qint32 MSG_Notice = 2000;

enum Notice : quint8 {
    NOTICE_RecordingActive = 0,
    NOTICE_AuthFailed = 1,
    NOTICE_DirectModeOn = 2,
    NOTICE_DirectModeOff = 3,
};

// Pixel word: blue, green, red, run byte. Run 0..254 covers run + 1 pixels; 255 the whole block.
constexpr quint32 kRunWholeBlock = 255;

// Remote-control key code flags and the switch-off command sent on a running recording.
constexpr quint32 kKeyHeldFlag = 0x01000000;
constexpr quint32 kKeyReleaseFlag = 0x02000000;
constexpr quint32 kShiftClickFlag = 0x10000000;
constexpr quint32 kSwitchOffKeyCode = 0x1001000A;

inline void PutWord(char* p, quint32 w)
{
    p[0] = static_cast<char>(w & 0xFF);
    p[1] = static_cast<char>((w >> 8) & 0xFF);
    p[2] = static_cast<char>((w >> 16) & 0xFF);
    p[3] = static_cast<char>((w >> 24) & 0xFF);
}

inline quint32 GetWord(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | (quint32(u[1]) << 8) | (quint32(u[2]) << 16) | (quint32(u[3]) << 24);
}

// One client message: the type word, followed by the argument word for the 8-byte messages.
QByteArray ClientMessage(ClientMessageType type);
QByteArray ClientMessage(ClientMessageType type, quint32 argument);

} // namespace kavelo
