/*
 * Turns each client message into one line of text and passes it on in three ways: to a list in
 * memory, to a file and to the listeners of a signal. Add works without a prior Open; it then
 * skips the file.
 */
#include "message_log.h"

#include "protocol/protocol.h"

using namespace kavelo;

bool MessageLog::Open(const QString& path, QString* error)
{
    file.setFileName(path);
    // Truncate empties a log that already exists at this path.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return true;
    if (error)
        *error = QStringLiteral("Cannot write the log %1: %2").arg(path, file.errorString());
    return false;
}

void MessageLog::Add(quint32 type, quint32 argument)
{
    const QString line = Format(type, argument);
    lines.append(line);
    if (file.isOpen()) {
        file.write(line.toUtf8() + '\n');
        file.flush();
    }
    // Emitted last, so a directly connected slot already finds the line in Lines() and in the
    // file.
    emit LineAdded(line);
}

QString MessageLog::Format(quint32 type, quint32 argument)
{
    switch (type) {
    case MSG_KeepAlive:
        return QStringLiteral("KEEPALIVE");
    case MSG_Login:
        return QString::asprintf("LOGIN 0x%08X", argument);
    case MSG_Key:
        return QString::asprintf("KEY 0x%08X", argument);
    case MSG_HideOsd:
        return QString::asprintf("HIDEOSD %u", argument);
    case MSG_Reboot:
        return QStringLiteral("REBOOT");
    case MSG_CaptureFrame:
        return QStringLiteral("CAPTURE");
    case MSG_DirectKey:
        return QString::asprintf("DIRECTKEY 0x%X", argument);
    default:
        return QString::asprintf("UNKNOWN 0x%08X", type);
    }
}
