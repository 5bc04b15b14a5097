/*
 * Builds client messages of one or two words; the buffers start uninitialized, and PutWord fills
 * all their bytes.
 */
#include "protocol/protocol.h"

namespace kavelo {

QByteArray ClientMessage(ClientMessageType type)
{
    QByteArray m(4, Qt::Uninitialized);
    PutWord(m.data(), type);
    return m;
}

QByteArray ClientMessage(ClientMessageType type, quint32 argument)
{
    QByteArray m(8, Qt::Uninitialized);
    PutWord(m.data(), type);
    PutWord(m.data() + 4, argument);
    return m;
}

} // namespace kavelo
