/*
 * Builds the client's messages as a type word, optionally followed by one argument word: four or
 * eight bytes.
 */
#include "protocol.h"

namespace kavelo {

QByteArray ClientMessage(tClientMessage type)
{
    QByteArray m(4, Qt::Uninitialized);
    PutWord(m.data(), type);
    return m;
}

QByteArray ClientMessage(tClientMessage type, quint32 argument)
{
    QByteArray m(8, Qt::Uninitialized);
    PutWord(m.data(), type);
    PutWord(m.data() + 4, argument);
    return m;
}

} // namespace kavelo
