#pragma once

#include <QByteArray>
#include <QList>

// What the server sends in a session in which the given remote keys are pressed one after
// another: the whole first picture, then the changed blocks after each key (notices left out).
// A ready-made stream for receive-path tests, benchmarks and fuzz corpora.
QByteArray RecordStream(const QList<quint32>& keys);

// A sequence of keys that visits every screen: digits, channel steps, the menu, the info box and
// a recording.
QList<quint32> SampleKeys();
