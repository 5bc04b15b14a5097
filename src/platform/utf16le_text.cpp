/*
 * Converts text to and from little-endian UTF-16 bytes behind a two-byte mark, building each unit
 * by shifts so that the host's byte order plays no part.
 */
#include "platform/utf16le_text.h"

QString FromUtf16LeWithBom(const QByteArray& data)
{
    const qsizetype units = (data.size() - 2) / 2;
    QString text(units, Qt::Uninitialized);
    // Without the uchar casts a byte such as 0xE9 could be sign-extended and spoil the high half.
    for (qsizetype i = 0; i < units; ++i)
        text[i] = QChar(char16_t(uchar(data[2 + 2 * i]) | uchar(data[3 + 2 * i]) << 8));
    return text;
}

QByteArray ToUtf16LeWithBom(const QString& text)
{
    QByteArray bytes("\xFF\xFE");
    bytes.reserve(2 + text.size() * 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}
