#pragma once

#include <QByteArray>
#include <initializer_list>

// Little-endian words as they travel on the wire.
inline QByteArray Words(std::initializer_list<quint32> words)
{
    QByteArray out;
    for (quint32 w : words) {
        for (int i = 0; i < 4; ++i)
            out.append(static_cast<char>((w >> (8 * i)) & 0xFF));
    }
    return out;
}
