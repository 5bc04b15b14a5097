#pragma once

#include <QString>

// "major.minor" of the version note embedded in a program file; an empty text for a file
// without one (or that is not an ELF file); "-1" when the file does not exist.
QString GetFileVersionText(const QString& filePath);
