#pragma once

#include "core/program_environment.h"
#include "profiles/profile_store.h"
#include "ui_vfd_window.h"
#include "vfd/display_session.h"
#include "vfd/vfd_bitmap_store.h"
#include "vfd/vfd_connection.h"
#include "vfd/vfd_panel.h"
#include "vfd/vfd_settings.h"
#include "widgets/screenshot_dialog.h"

#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>

class QSystemTrayIcon;
class ProgramShell;
class TickClock;

// Where the viewer finds its program, its stores and its clock.
struct VfdWindowEnvironment : ProgramEnvironment {
    VfdWindowEnvironment() { semaphoreName = QStringLiteral("KaveloVFDSemaphore"); }

    static VfdWindowEnvironment ForThisProgram();
};

// KaveloVFD's main window: the profile list, the Connect button and the panel picture, with the
// File menu and the tray icon. It owns the display session and the panel; the rules live in
// DisplaySession, VfdConnection, VfdPanel, VfdSettingsStore and the screenshot functions.
class VfdWindow : public QMainWindow, private VfdConnectionHost {
    Q_OBJECT
public:
    static const QString kDesignCaption; // "Kavelo VFD"

    explicit VfdWindow(const VfdWindowEnvironment& environment, QWidget* parent = nullptr);
    ~VfdWindow() override;

    // Everything before the user can act: caption, command line, the one-instance rule, tray
    // icon, settings and profiles, the dark panel. Returns the exit code when the program must
    // end instead.
    std::optional<int> FormCreate();

    // Handlers, named after their component and event.
    void Button_ConnectClick();
    void ComboBox_ProfileChange();
    void Menu_File_SaveScreenClick();
    void File_Menu_MinimizeToTrayClick();
    void Menu_File_AutoReconnectClick();
    void Menu_File_NewInstanceClick();
    void Menu_File_ExitClick();
    void Menu_View_SizeClick(ViewSize size);
    void TrayIcon1Click();
    void Timer1Timer();

    void SaveSettings() override;
    // Lays the window out for the panel at that size (without storing the choice).
    void SetViewSize(ViewSize size);
    // The size shown, and the one the user chose and the settings keep: at start, a chosen
    // size whose window does not fit the screen gives way to a smaller one.
    ViewSize CurrentViewSize() const { return viewSize; }
    ViewSize ChosenViewSize() const { return chosenViewSize; }
    // The sizes whose window fits the screen are offered, the others disabled with the reason
    // (each time the View menu opens).
    void UpdateViewSizeMenu();
    // The window's frame with the panel at that size (not fitting the window).
    QSize FrameSizeAt(ViewSize size);

    DisplaySession& Session() { return session; }
    VfdPanel& Panel() { return panel; }
    ProfileStore& Profiles() { return profiles; }
    QSystemTrayIcon* TrayIcon() const { return trayIcon; }
    VfdConnection::LinkState ConnectState() const { return connection.State(); }
    int CurrentProfileIndex() const { return currentProfile; }
    QString ScreenshotFormat() const { return screenshotFormat; }
    QString ScreenshotDefaultExtension() const { return screenshotDialog.lastDefaultExtension; }
    const Ui::VfdWindow& Form() const { return ui; }

    // The caption while no session is open.
    QString OfflineCaption() const { return offlineCaption; }
    // An additional instance ("/newinstance"): it takes no part in the one-instance rule.
    bool MultiInstance() const { return multiInstance; }

signals:
    // The settings were written (or a write was attempted, for a read-only INI).
    void SettingsSaved();

protected:
    // Whether the desktop shows a system tray (tests decide for themselves).
    virtual bool TrayAvailable() const;
    // The part of the window's screen that windows may take (without the desktop's panels).
    virtual QRect AvailableArea() const;

    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::optional<int> RunSingleInstanceCheck();
    std::optional<int> LoadSettings();
    // VfdConnectionHost
    const ConnectionProfile* CurrentProfile() const override;

    void UpdateView();
    void ShowFrame(const QByteArray& frame);
    void ShowMessage(const QString& text);
    // Places the panel at the size shown; returns the client area that it needs.
    QSize LayOut(QSize shown);
    // The client area that shows the panel at that size.
    QSize ClientSizeFor(QSize shown) const;
    // The panel as large as the client area leaves room for, at its aspect.
    void LayOutFit();
    QList<std::pair<QAction*, ViewSize>> SizeActions() const;

    VfdWindowEnvironment environment;
    Ui::VfdWindow ui;
    const TickClock& clock;
    DisplaySession session;
    VfdBitmapStore bitmaps;
    VfdPanel panel;
    ProfileStore profiles;
    VfdSettingsStore settingsStore;
    VfdConnection connection;
    ProgramShell* shell = nullptr;
    QSystemTrayIcon* trayIcon = nullptr;
    QTimer timer1;
    int currentProfile = 0;
    QString offlineCaption;
    bool multiInstance = false;
    QString screenshotFormat;
    screenshot::DialogMemory screenshotDialog;
    ViewSize viewSize = ViewSize::Percent100;
    ViewSize chosenViewSize = ViewSize::Percent100;
    // The form's layout at 100 %.
    QSize formSize;
    QRect formPanel;
};
