#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// How a screenshot's file name and format are chosen and how the picture is written; the same
// rules for both programs.
namespace screenshot {

// The save dialog's filters, numbered from 1: JPEG, Bitmap, PNG, All files.
constexpr int kJpegFilter = 1;
constexpr int kBitmapFilter = 2;
constexpr int kPngFilter = 3;
constexpr int kAllFilesFilter = 4;
QStringList NameFilters();

struct DialogSetup {
    QString defaultExtension; // with its dot
    int filterIndex = kJpegFilter;
};

// The dialog for a remembered format: that extension as the default and the first filter whose
// text contains it; a format no filter contains keeps the filter the dialog last had. Without a
// remembered format, JPEG.
DialogSetup SetupFor(const QString& screenshotFormat, int lastFilterIndex);

// The extension with its dot as typed (empty when the name has none).
QString ExtensionOf(const QString& fileName);
// A name without extension gets the one of the chosen filter; with "All files" it stays as is.
QString CompleteName(const QString& fileName, int filterIndex);
// The remembered format: the extension in lower case.
QString FormatOf(const QString& fileName);

enum class PictureType { Bitmap, Jpeg, Png, Unknown };
PictureType TypeOf(const QString& format);

// How each program writes its pictures: Kavelo writes JPEG at quality 90 and the other types
// as the picture is; the display viewer writes every type at 24 bits and JPEG at best quality.
struct PictureOptions {
    int jpegQuality = 90;
    bool alwaysTwentyFourBits = false;
};

// Writes the picture in the given type, replacing an existing file; JPEG always from a 24-bit
// copy. False with the reason in *error.
bool WritePicture(const QImage& picture, const QString& path, PictureType type, QString* error,
                  const PictureOptions& options = {});

} // namespace screenshot
