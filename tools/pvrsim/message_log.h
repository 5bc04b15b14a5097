#pragma once

#include <QFile>
#include <QObject>
#include <QStringList>

// One readable line per client message, kept in memory for in-process tests and, when a file is
// given, written to it and flushed at once so that a test reading the file sees every line.
//   LOGIN 0x%08X     KEY 0x%08X       DIRECTKEY 0x%X (the character code, e.g. DIRECTKEY 0x61)
//   HIDEOSD %u       KEEPALIVE        REBOOT      CAPTURE      UNKNOWN 0x%08X (the type word)
class MessageLog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool Open(const QString& path, QString* error);
    void Add(quint32 type, quint32 argument);
    QStringList Lines() const { return lines; }

    static QString Format(quint32 type, quint32 argument);

signals:
    void LineAdded(const QString& line);

private:
    QFile file;
    QStringList lines;
};
