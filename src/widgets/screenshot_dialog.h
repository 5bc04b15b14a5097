#pragma once

#include "platform/screenshot_rules.h"

#include <QString>
#include <functional>

class QWidget;

namespace screenshot {

// What the save dialog keeps from one screenshot to the next within a program run.
struct DialogMemory {
    int lastFilterIndex = kJpegFilter;
    QString lastDefaultExtension;
    QString lastFolder;
};

// Shows the "Save Screenshot" dialog set up for the remembered format. Returns the chosen file
// name, completed with the chosen filter's extension where it has none, or an empty text when
// the user cancels.
QString AskForFile(QWidget* parent, const QString& screenshotFormat, DialogMemory& memory);

// Writes the picture in the type that the format names. Returns the message to show when that
// fails (an unknown type, a write error); empty when the file is written.
QString WriteScreenshot(const QImage& picture, const QString& path, const QString& format,
                        const PictureOptions& options = {});

// The "Save Screenshot" command of both programs: asks for the file, keeps its format in
// `screenshotFormat` and has the settings saved, then writes the picture as it is by then; a
// failure is shown in a message box.
void SaveScreenshot(QWidget* parent, const QImage& picture, QString& screenshotFormat,
                    DialogMemory& memory, const std::function<void()>& saveSettings,
                    const PictureOptions& options = {});

} // namespace screenshot
