#pragma once

#include <QByteArray>
#include <QString>
#include <Qt>

// A text message a page sends its hub over the WebSocket, checked field by field: anything
// else closes that page's socket.
namespace hub {

constexpr qsizetype kMaxPageMessageBytes = 64 * 1024;

struct PageMessage {
    enum class Type { Press, Release, KeyDown, KeyUp, Text, Paste, Answer };
    Type type = Type::Press;
    quint32 code = 0;                // Press, Release
    quint8 virtualKey = 0;           // KeyDown, KeyUp
    Qt::KeyboardModifiers modifiers; // KeyDown, KeyUp
    QString text;                    // KeyDown (may be empty), Text, Paste
    int id = 0;                      // Answer
    bool yes = false;                // Answer
};

struct PageMessageResult {
    bool ok = false;
    PageMessage message;
    // When not ok: the WebSocket close code (1008 or 1009) and the reason to give.
    int closeCode = 0;
    QString error;
};

PageMessageResult ParsePageMessage(const QByteArray& utf8);

} // namespace hub
