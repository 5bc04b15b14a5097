#pragma once

#include "platform/view_size.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class ProfileStore;
class QAction;
class QComboBox;
class QEvent;
class QLoggingCategory;
class QMainWindow;
class QMenu;
class QSystemTrayIcon;
class QWidget;
class SingleInstance;

// What the main windows of Kavelo and KaveloVFD do alike around their own content: the
// one-instance rule and the caption, the tray icon, the profile list, the View menu's sizes and
// the connect asked for on the command line. Each window owns one and hands it its parts, and
// answers for what is its own (its sizes, its screen) through the hooks.
class ProgramShell : public QObject {
public:
    struct Parts {
        QMainWindow* window = nullptr;
        QMenu* viewMenu = nullptr;
        // The sizes of the View menu, each with its action.
        QList<std::pair<QAction*, ViewSize>> sizes;
        // The widget that a view fitted to the window fills: its resizes lay the view out.
        QWidget* fitArea = nullptr;
        QAction* minimizeToTray = nullptr;
        const QLoggingCategory& (*log)() = nullptr;
    };
    struct Hooks {
        // A size of the View menu was clicked.
        std::function<void(ViewSize)> sizeChosen;
        // Lays the window out for that size (without storing the choice).
        std::function<void(ViewSize)> showSize;
        // The window's frame with the view at that size (not fitted).
        std::function<QSize(ViewSize)> frameSizeAt;
        // The view fitted to the window, laid out anew for the window's size.
        std::function<void()> layOutFit;
        std::function<ViewSize()> shownSize;
        // The part of the window's screen that windows may take (see ScreenArea).
        std::function<QRect()> availableArea;
        // Whether the desktop shows a system tray.
        std::function<bool()> trayAvailable;
    };

    ProgramShell(const Parts& parts, const Hooks& hooks);
    ~ProgramShell() override;

    // "<program> - V<version of the program file>", the caption while unconnected.
    static QString OfflineCaption(const QString& program, const QString& programPath);
    // The one-instance rule (see ClaimSingleInstance): the exit code when this start must end.
    // While the rule is checked the window does not answer to its offline caption; then it has
    // it.
    std::optional<int> ClaimInstance(const QString& semaphoreName, const QString& offlineCaption);
    // A later start may be the one instance again.
    void ReleaseInstance();

    // The program's icon (see ProgramIcon) on the window and its tray icon: the small sizes now,
    // every size once the window has first been painted, so that decoding the large ones does
    // not hold up the first sight of the window.
    void SetProgramIcon(const QString& name);

    enum class TrayShown { Always, WhereThereIsATray };
    // The tray icon with the hint; a click calls onClick.
    QSystemTrayIcon* MakeTrayIcon(const QString& hint, const std::function<void()>& onClick,
                                  TrayShown shown);
    // From the window's changeEvent: a minimized window goes to the tray when the menu says so.
    void WindowStateChanged(const QEvent* event);

    // The list shows the profiles' names and keeps its selection while it names one.
    static void FillProfileList(QComboBox* list, const ProfileStore& profiles);

    // At start: the stored size, unless its window does not fit the screen; then the largest
    // smaller one that does. Fitted to the window, the window keeps inside the screen.
    void ShowStoredSize(ViewSize stored);
    // The View menu's check mark on that size.
    void CheckSize(ViewSize size);
    // The sizes whose window fits the screen are offered, the others disabled with the reason.
    void OfferSizesThatFit();
    // The part of the window's screen that windows may take (without the desktop's panels).
    static QRect ScreenArea(const QWidget* window);

    // The connect that the command line asks for, once the start has ended and the event loop
    // runs; none while it is pending.
    void ConnectAtStart(const std::function<void()>& connect);
    bool ConnectPending() const { return connectPending; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Parts parts;
    Hooks hooks;
    std::unique_ptr<SingleInstance> singleInstance;
    bool connectPending = false;
    QSystemTrayIcon* trayIcon = nullptr;
    // The icon whose large sizes wait for the window's first paint; empty when none waits.
    QString iconPending;
};
