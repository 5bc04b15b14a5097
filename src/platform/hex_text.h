#pragma once

#include <QChar>
#include <QStringView>

// Hexadecimal digits as the stores and the keymap files write them, in either letter case.

// The value of one digit, or -1 for anything else.
inline int HexDigitValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// Digits only, without prefix or sign, at least one, and a value that fits 32 bits (leading
// zeros do not count against that). *value is set only on success.
inline bool ParseHexWord(QStringView text, quint32* value)
{
    if (text.isEmpty())
        return false;
    quint64 result = 0;
    for (const QChar c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            return false;
        result = result * 16 + quint64(digit);
        if (result > 0xFFFFFFFFu)
            return false;
    }
    *value = quint32(result);
    return true;
}
