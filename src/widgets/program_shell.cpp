/*
 * Shared behaviour around a main window's own content, driven by the widgets and callbacks passed
 * at construction. Menu clicks go out through a hook and sizes are asked for through hooks, so the
 * layout itself stays with the window. One event filter does two jobs: the window's first paint
 * swaps in the full icon, and resizes of the fit area lay the fitted view out again. Delayed work
 * is queued on zero timers bound to this object, a child of the window, and is dropped with it.
 */
#include "widgets/program_shell.h"

#include "platform/file_version.h"
#include "profiles/profile_store.h"
#include "widgets/program_icon.h"
#include "widgets/program_window.h"
#include "widgets/single_instance.h"
#include "widgets/view_size_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QEvent>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

ProgramShell::ProgramShell(const Parts& parts_, const Hooks& hooks_)
    : QObject(parts_.window), parts(parts_), hooks(hooks_)
{
    // The group is exclusive, so CheckSize needs to check one action only. The connection is to
    // triggered, which setChecked does not emit, so moving the check mark does not report a
    // choice.
    auto* group = new QActionGroup(parts.window);
    for (const auto& [action, size] : parts.sizes) {
        group->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, chosen = size] { hooks.sizeChosen(chosen); });
    }
    // A size that does not fit says so in its tooltip.
    parts.viewMenu->setToolTipsVisible(true);
    connect(parts.viewMenu, &QMenu::aboutToShow, this, &ProgramShell::OfferSizesThatFit);
    parts.fitArea->installEventFilter(this);
}

ProgramShell::~ProgramShell() = default;

QString ProgramShell::OfflineCaption(const QString& program, const QString& programPath)
{
    return program + QStringLiteral(" - V") + GetFileVersionText(programPath);
}

std::optional<int> ProgramShell::ClaimInstance(const QString& semaphoreName,
                                               const QString& offlineCaption)
{
    // This window must not answer the search for an unconnected window while it starts.
    parts.window->setWindowTitle(QStringLiteral("temp delete"));
    // The caption provider reads the live window title, so the offline caption is set only after
    // the claim succeeds; on an exit code the temporary title stays.
    if (const auto exitCode = ClaimSingleInstance(singleInstance, semaphoreName, parts.window,
                                                  offlineCaption, parts.log))
        return exitCode;
    parts.window->setWindowTitle(offlineCaption);
    return std::nullopt;
}

void ProgramShell::ReleaseInstance()
{
    singleInstance.reset();
}

void ProgramShell::SetProgramIcon(const QString& name)
{
    // Up to the size a task bar or a tray draws.
    constexpr int kSmallSizes = 48;
    parts.window->setWindowIcon(ProgramIcon(name, kSmallSizes));
    // When the window is itself the fit area, the constructor has already put the filter on it.
    if (iconPending.isEmpty() && parts.window != parts.fitArea)
        parts.window->installEventFilter(this);
    iconPending = name;
}

QSystemTrayIcon* ProgramShell::MakeTrayIcon(const QString& hint,
                                            const std::function<void()>& onClick, TrayShown shown)
{
    QSystemTrayIcon* icon = CreateTrayIcon(parts.window, hint, onClick);
    trayIcon = icon;
    // Without a tray (a bare X server, offscreen) such an icon stays a hidden object.
    if (shown == TrayShown::Always || hooks.trayAvailable())
        icon->show();
    return icon;
}

void ProgramShell::WindowStateChanged(const QEvent* event)
{
    HideToTrayWhenMinimized(parts.window, event, parts.minimizeToTray, hooks.trayAvailable);
}

void ProgramShell::FillProfileList(QComboBox* list, const ProfileStore& profiles)
{
    const int selected = list->currentIndex();
    list->clear();
    for (const ConnectionProfile& p : profiles.Profiles())
        list->addItem(p.profileName);
    // The selection is kept by row, not by name: row 2 of three profiles becomes -1 when only two
    // are left.
    list->setCurrentIndex(selected < list->count() ? selected : -1);
}

void ProgramShell::ShowStoredSize(ViewSize stored)
{
    // A size chosen on a larger screen stays the choice, but the window keeps to this one.
    const QRect area = hooks.availableArea();
    hooks.showSize(viewsize::ShownForStored(
        stored, [&](ViewSize size) { return viewsize::Fits(hooks.frameSizeAt(size), area); }));
    // Asked again because the size shown may differ from the stored one. A 1200x700 window in a
    // 1024x768 area becomes 1024x700; the layout is called directly, as a hidden window gets its
    // resize event only when shown.
    if (hooks.shownSize() == ViewSize::FitToWindow) {
        parts.window->resize(parts.window->size().boundedTo(area.size()));
        hooks.layOutFit();
    }
    OfferSizesThatFit();
}

void ProgramShell::CheckSize(ViewSize size)
{
    for (const auto& [action, actionSize] : parts.sizes) {
        if (actionSize == size)
            action->setChecked(true);
    }
}

void ProgramShell::OfferSizesThatFit()
{
    viewsize::OfferSizesThatFit(parts.sizes, hooks.frameSizeAt, hooks.availableArea());
    QStringList tooLarge;
    for (const auto& [action, size] : parts.sizes) {
        if (!action->isEnabled())
            tooLarge << action->text();
    }
    qCDebug(parts.log).noquote() << "view sizes that do not fit the screen:"
                                 << tooLarge.join(QStringLiteral(", "));
}

QRect ProgramShell::ScreenArea(const QWidget* window)
{
    const QScreen* shownOn = window->screen();
    return shownOn != nullptr ? shownOn->availableGeometry() : QRect();
}

void ProgramShell::ConnectAtStart(const std::function<void()>& connect)
{
    connectPending = true;
    QTimer::singleShot(0, this, [this, connect] {
        // Cleared first, so that connect already sees ConnectPending() as false.
        connectPending = false;
        connect();
    });
}

bool ProgramShell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parts.window && event->type() == QEvent::Paint && !iconPending.isEmpty()) {
        // Once this paint has reached the screen.
        QTimer::singleShot(0, this, [this, name = iconPending] {
            const QIcon icon = ProgramIcon(name);
            parts.window->setWindowIcon(icon);
            if (trayIcon)
                trayIcon->setIcon(icon);
        });
        // Cleared at once so that later paints queue nothing; the queued lambda has its own copy
        // of the name. The filter stays when the window is the fit area, whose resizes still need
        // it.
        iconPending.clear();
        if (parts.window != parts.fitArea)
            parts.window->removeEventFilter(this);
    }
    if (watched == parts.fitArea && event->type() == QEvent::Resize &&
        hooks.shownSize() == ViewSize::FitToWindow)
        hooks.layOutFit();
    // Both jobs only observe: the event still goes on to its widget.
    return QObject::eventFilter(watched, event);
}
