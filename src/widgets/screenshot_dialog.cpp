/*
 * Asks where a screenshot goes and writes it there. SaveScreenshot runs the steps in order:
 * AskForFile completes the chosen name, the format is read from that name and saved, and
 * WriteScreenshot picks the picture type from the format. Failures come back as message texts,
 * which SaveScreenshot shows.
 */
#include "widgets/screenshot_dialog.h"

#include "widgets/program_window.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace screenshot {

QString AskForFile(QWidget* parent, const QString& screenshotFormat, DialogMemory& memory)
{
    const DialogSetup setup = SetupFor(screenshotFormat, memory.lastFilterIndex);
    memory.lastDefaultExtension = setup.defaultExtension;
    const QStringList filters = NameFilters();

    QFileDialog dialog(parent, QStringLiteral("Save Screenshot"), memory.lastFolder);
    dialog.setObjectName(QStringLiteral("SavePictureDialog1"));
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    // Filter indexes count from 1 and the list from 0; value() gives an empty text for an index
    // outside the list.
    dialog.selectNameFilter(filters.value(setup.filterIndex - 1));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // A filter that is not in the list gives -1 + 1 = 0, which falls back to JPEG. Cancelling
    // returns earlier, so the last filter and folder are kept.
    memory.lastFilterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (memory.lastFilterIndex < 1)
        memory.lastFilterIndex = kJpegFilter;

    const QString path = CompleteName(dialog.selectedFiles().constFirst(), memory.lastFilterIndex);
    memory.lastFolder = QFileInfo(path).absolutePath();
    return path;
}

QString WriteScreenshot(const QImage& picture, const QString& path, const QString& format,
                        const PictureOptions& options)
{
    const PictureType type = TypeOf(format);
    if (type == PictureType::Unknown) {
        return format.isEmpty()
                   ? QStringLiteral("Unknown picture type: the file name has no extension.")
                   : QStringLiteral("Unknown picture type \"%1\".").arg(format);
    }
    QString error;
    // Both texts go into one arg() call, so a "%2" inside the path is not replaced by the error.
    if (!WritePicture(picture, path, type, &error, options))
        return QStringLiteral("The screenshot cannot be written to \"%1\":\r\n%2")
            .arg(QDir::toNativeSeparators(path), error);
    return {};
}

void SaveScreenshot(QWidget* parent, const QImage& picture, QString& screenshotFormat,
                    DialogMemory& memory, const std::function<void()>& saveSettings,
                    const PictureOptions& options)
{
    const QString path = AskForFile(parent, screenshotFormat, memory);
    if (path.isEmpty())
        return;
    // Saved before the write, so the format is remembered even when writing fails.
    screenshotFormat = FormatOf(path);
    saveSettings();
    const QString message = WriteScreenshot(picture, path, screenshotFormat, options);
    if (!message.isEmpty())
        ShowMessageBox(parent, message);
}

} // namespace screenshot
