#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// How the viewer's screenshot gets its file name and format, and how the panel is written.
namespace vfdscreenshot {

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

// A remembered format becomes the default extension and selects the first filter whose text
// contains it; a format that no filter contains keeps the dialog's last filter. Without one,
// JPEG.
tDialogSetup SetupFor(const QString& screenshotFormat, int lastFilterIndex);

// A name without extension gets the chosen filter's; with "All files" it stays as it is.
QString CompleteName(const QString& fileName, int filterIndex);
// The extension with its dot, in lower case; empty when the name has none.
QString FormatOf(const QString& fileName);

enum class tPictureType { Bitmap, Jpeg, Png, Unknown };
tPictureType TypeOf(const QString& format);

// Writes the picture at 24 bits (JPEG at the writer's best quality), replacing an existing
// file. False with the reason in *error.
bool WritePicture(const QImage& picture, const QString& path, tPictureType type, QString* error);

} // namespace vfdscreenshot
