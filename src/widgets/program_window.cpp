/*
 * Helpers for message boxes, the tray icon, window flags, delayed work and a further start of the
 * program. Hiding a minimized window and work after the first paint must not run inside the event
 * that causes them, so they are queued on a zero timer bound to the window and dropped if the
 * window goes first.
 */
#include "widgets/program_window.h"

#include "platform/run_program.h"

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

const QString kCaption = QStringLiteral("Kavelo");

// Deletes itself after the first paint; as a child of the window it also goes when the window is
// never painted.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* watchedWindow, const std::function<void()>& onPainted)
        : QObject(watchedWindow), window(watchedWindow), work(onPainted)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window && event->type() == QEvent::Paint) {
            // Removed before the deferred delete, so a second paint cannot queue the work again.
            window->removeEventFilter(this);
            // The paint is flushed to the screen when this event is done.
            QTimer::singleShot(0, window, work);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window;
    std::function<void()> work;
};

} // namespace

void ShowMessageBox(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, kCaption, text, QMessageBox::Ok, parent);
    box.exec();
}

bool AskYesNo(QWidget* parent, const QString& text, bool questionIcon)
{
    QMessageBox box(questionIcon ? QMessageBox::Question : QMessageBox::NoIcon, kCaption, text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    return box.exec() == QMessageBox::Yes;
}

QSystemTrayIcon* CreateTrayIcon(QWidget* window, const QString& hint,
                                const std::function<void()>& onClick)
{
    // The icon is taken as it is now; a later change of the window's icon has to be set here
    // separately.
    auto* icon = new QSystemTrayIcon(window->windowIcon(), window);
    icon->setToolTip(hint);
    QObject::connect(icon, &QSystemTrayIcon::activated, window, [onClick](auto reason) {
        if (reason != QSystemTrayIcon::Context)
            onClick();
    });
    return icon;
}

void HideToTrayWhenMinimized(QWidget* window, const QEvent* event, const QAction* toTray,
                             const std::function<bool()>& trayAvailable)
{
    // The checks run left to right, so toTray is used only once the window is known to be
    // minimized.
    if (event->type() == QEvent::WindowStateChange && window->isMinimized() &&
        toTray->isChecked() && trayAvailable())
        QTimer::singleShot(0, window, &QWidget::hide);
}

void SetMaximizeOffered(QWidget* window, bool offered)
{
    const Qt::WindowFlags flags =
        window->windowFlags().setFlag(Qt::WindowMaximizeButtonHint, offered);
    if (flags == window->windowFlags())
        return;
    // setWindowFlags would hide the window and make its native window again.
    window->overrideWindowFlags(flags);
    // overrideWindowFlags changes only the widget's record, so an existing native window is told
    // separately.
    if (QWindow* native = window->windowHandle())
        native->setFlags(flags);
}

void AfterFirstPaint(QWidget* window, const std::function<void()>& work)
{
    new FirstPaintWatch(window, work);
}

void StartNewInstance(const QString& programPath)
{
    RunProgram(programPath, {QStringLiteral("/NewInstance")}, QFileInfo(programPath).absolutePath(),
               false);
}
