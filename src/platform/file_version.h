#pragma once

#include <QString>

class QIODevice;

// "major.minor" of the version note embedded in a program file; an empty text for a file
// without one (or that is not an ELF file); "-1" when the file does not exist.
QString GetFileVersionText(const QString& filePath);

// The same reading over an open, seekable device holding an ELF image: "major.minor" of its
// version note, or an empty text. Any input is safe, however malformed; the fuzz target
// feeds it through a QBuffer.
QString ReadVersionNoteText(QIODevice& device);
