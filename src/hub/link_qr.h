#pragma once

#include <QImage>
#include <QString>

// The hub's link as a QR code, for a phone's camera: as text for a terminal (two rows of modules
// per line, in block characters, dark on light with the quiet zone around it) and as a picture
// for a window. Both empty when the text does not fit a QR code.
namespace linkqr {

QString TerminalText(const QString& text);
// Each module `scale` pixels square, the quiet zone included.
QImage Picture(const QString& text, int scale);

} // namespace linkqr
