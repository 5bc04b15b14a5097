#pragma once

#include <QByteArray>
#include <QString>

// UTF-16LE with a byte-order mark, as the Windows stores write it. Copied unit by unit, so that
// even unpaired surrogates come back unchanged; an odd last byte is dropped.

// The text after the mark at the start of `data` (which the caller has checked).
QString FromUtf16LeWithBom(const QByteArray& data);
// The mark, then the text.
QByteArray ToUtf16LeWithBom(const QString& text);
