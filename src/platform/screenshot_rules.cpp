/*
 * Settles the name and format of a screenshot and writes the picture. SetupFor() prepares the save
 * dialog from the remembered format, CompleteName() adds the extension of the chosen filter, and
 * FormatOf() and TypeOf() lead from the name to the type that WritePicture() takes. The functions
 * share no changing state, but the filter numbers tie them together: NameFilters(), kFilterText
 * and the filter constants must keep the same order.
 */
#include "platform/screenshot_rules.h"

#include <QImageWriter>
#include <QSaveFile>

namespace screenshot {

namespace {

// The filter list in the save dialog's own form; the filter for a remembered format is found
// by searching these eight parts.
const QString kFilterText =
    QStringLiteral("JPEG (*.jpg)|*.jpg|Bitmap (*.bmp)|*.bmp|PNG (*.png)|*.png|All files|*.*");

} // namespace

QStringList NameFilters()
{
    return {QStringLiteral("JPEG (*.jpg)"), QStringLiteral("Bitmap (*.bmp)"),
            QStringLiteral("PNG (*.png)"), QStringLiteral("All files (*)")};
}

DialogSetup SetupFor(const QString& screenshotFormat, int lastFilterIndex)
{
    if (screenshotFormat.isEmpty())
        return {QStringLiteral(".jpg"), kJpegFilter};
    DialogSetup setup{screenshotFormat, lastFilterIndex};
    const QStringList parts = kFilterText.split(QLatin1Char('|'));
    for (int k = 0; k < parts.size(); ++k) {
        // The search is case-sensitive, so it expects the lower case that FormatOf() gives.
        if (parts[k].contains(screenshotFormat)) {
            // Each filter takes two parts, its text and its pattern, and filters count from 1. For
            // ".png" the first match is part 4, and 4 / 2 + 1 gives 3, kPngFilter.
            setup.filterIndex = k / 2 + 1;
            break;
        }
    }
    return setup;
}

QString ExtensionOf(const QString& fileName)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder: "/a.b/shot" has no extension.
    if (dot < 0 || dot < slash)
        return {};
    return fileName.mid(dot);
}

QString CompleteName(const QString& fileName, int filterIndex)
{
    if (!ExtensionOf(fileName).isEmpty())
        return fileName;
    switch (filterIndex) {
    case kJpegFilter:
        return fileName + QStringLiteral(".jpg");
    case kBitmapFilter:
        return fileName + QStringLiteral(".bmp");
    case kPngFilter:
        return fileName + QStringLiteral(".png");
    default:
        return fileName;
    }
}

QString FormatOf(const QString& fileName)
{
    return ExtensionOf(fileName).toLower();
}

PictureType TypeOf(const QString& format)
{
    // The comparisons need the dot and lower case, so ".PNG" passed directly would be Unknown.
    if (format == QLatin1String(".bmp"))
        return PictureType::Bitmap;
    // ".jpeg" and ".jpe" name JPEG files as surely as ".jpg" does.
    if (format == QLatin1String(".jpg") || format == QLatin1String(".jpeg") ||
        format == QLatin1String(".jpe"))
        return PictureType::Jpeg;
    if (format == QLatin1String(".png"))
        return PictureType::Png;
    return PictureType::Unknown;
}

bool WritePicture(const QImage& picture, const QString& path, PictureType type, QString* error,
                  const PictureOptions& options)
{
    QByteArray format;
    QImage image =
        options.alwaysTwentyFourBits ? picture.convertToFormat(QImage::Format_RGB888) : picture;
    switch (type) {
    case PictureType::Bitmap:
        format = "bmp";
        break;
    case PictureType::Jpeg:
        format = "jpeg";
        // Converted whatever the options say, since JPEG is always written from 24 bits.
        image = picture.convertToFormat(QImage::Format_RGB888);
        break;
    case PictureType::Png:
        format = "png";
        break;
    case PictureType::Unknown:
        *error = QStringLiteral("Unknown picture type");
        return false;
    }

    // The target is replaced only in commit(), so a failure before that leaves an existing picture
    // as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    QImageWriter writer(&file, format);
    // Limited to JPEG because for PNG Qt takes the quality as a compression setting.
    if (type == PictureType::Jpeg)
        writer.setQuality(options.jpegQuality);
    if (!writer.write(image)) {
        *error = writer.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace screenshot
