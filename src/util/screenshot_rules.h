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

struct tDialogSetup {
    QString DefaultExtension; // with its dot
    int FilterIndex = kJpegFilter;
};

// The dialog for a remembered format: that extension as the default and the first filter whose
// text contains it; a format no filter contains keeps the filter the dialog last had. Without a
// remembered format, JPEG.
tDialogSetup SetupFor(const QString& screenshotFormat, int lastFilterIndex);

// The extension with its dot as typed (empty when the name has none).
QString ExtensionOf(const QString& fileName);
// A name without extension gets the one of the chosen filter; with "All files" it stays as is.
QString CompleteName(const QString& fileName, int filterIndex);
// The remembered format: the extension in lower case.
QString FormatOf(const QString& fileName);

enum class tPictureType { Bitmap, Jpeg, Png, Unknown };
tPictureType TypeOf(const QString& format);

// How each program writes its pictures: Kavelo writes JPEG at quality 90 and the other types
// as the picture is; the display viewer writes every type at 24 bits and JPEG at best quality.
struct tPictureOptions {
    int JpegQuality = 90;
    bool AlwaysTwentyFourBits = false;
};

// Writes the picture in the given type, replacing an existing file; JPEG always from a 24-bit
// copy. False with the reason in *error.
bool WritePicture(const QImage& picture, const QString& path, tPictureType type, QString* error,
                  const tPictureOptions& options = {});

} // namespace screenshot
