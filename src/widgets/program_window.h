#pragma once

#include <QString>
#include <functional>

class QAction;
class QEvent;
class QSystemTrayIcon;
class QWidget;

// What the main windows of Kavelo and KaveloVFD do alike.

// A message in a box captioned "Kavelo", with OK.
void ShowMessageBox(QWidget* parent, const QString& text);
// A question captioned "Kavelo" with Yes and No; true for Yes.
bool AskYesNo(QWidget* parent, const QString& text, bool questionIcon = false);

// The window's tray icon with the window's icon and the hint; a click (any but the context
// menu's) calls onClick. The caller decides when it shows.
QSystemTrayIcon* CreateTrayIcon(QWidget* window, const QString& hint,
                                const std::function<void()>& onClick);
// On a state change to minimized, hides the window when the menu's "minimize to tray" is checked
// and there is a tray; without one the hidden window could never be brought back, so it stays
// minimized. Called from the window's changeEvent (also while its form is being set up).
void HideToTrayWhenMinimized(QWidget* window, const QEvent* event, const QAction* toTray,
                             const std::function<bool()>& trayAvailable);

// Offers the window's maximize box (for a window the user may resize) or takes it away, without
// making the window anew.
void SetMaximizeOffered(QWidget* window, bool offered);

// Calls work once, from the event loop, after the window's first paint: set-up that nothing on
// the screen waits for comes after the window is there.
void AfterFirstPaint(QWidget* window, const std::function<void()>& work);

// "New instance": the program once more, with "/NewInstance", in its own folder.
void StartNewInstance(const QString& programPath);
