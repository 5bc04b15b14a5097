#pragma once

#include "core/connection_lifecycle.h"
#include "core/program_environment.h"
#include "core/window_settings.h"
#include "platform/command_line.h"
#include "platform/view_size.h"
#include "profiles/profile_store.h"
#include "session/kavelo_session.h"
#include "ui_main_window.h"
#include "widgets/screenshot_dialog.h"

#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AutoConnectorWindow;
class HubServer;
class ShareWindow;
class SharedSession;
class KeyboardHelpWindow;
class FullScreenView;
class PowerMonitor;
class ProfilesDialog;
class QSystemTrayIcon;
class TfirSender;
class ProgramShell;
class TickClock;

// Where the main window finds its program, its stores and its clock.
struct MainWindowEnvironment : ProgramEnvironment {
    MainWindowEnvironment() { semaphoreName = QStringLiteral("KaveloSemaphore"); }
    bool watchPower = true; // watch the system bus for sleep notices

    static MainWindowEnvironment ForThisProgram();
};

// Kavelo's main window: the live picture, the connect button and the profile list, the meters,
// the menus and the tray icon. It owns the session and the profile list; the rules live in
// KaveloSession, ConnectionLifecycle, WindowSettingsStore and the screenshot functions.
class MainWindow : public QMainWindow, public SessionHost, protected ConnectionHost {
    Q_OBJECT
public:
    explicit MainWindow(const MainWindowEnvironment& environment, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Everything before the user can act: caption, command line, the one-instance rule,
    // settings and profiles, tray icon, the profile and remote named on the command line.
    // Returns the exit code when the program must end instead.
    std::optional<int> FormCreate();

    // Handlers, named after their component and event.
    void Button_ConnectClick();
    void CheckBox_HideOsdClick();
    void ComboBox_ProfileChange();
    void ComboBox_RemoteSelectorChange();
    void Timer1Timer();
    void Menu_File_SaveScreenClick();
    void Menu_File_BackgroundcolorClick();
    void Menu_File_ConnectionProfilesClick();
    void Menu_File_NetworkDiagnosticsClick();
    void File_Menu_NewInstanceClick();
    void Menu_File_ExitClick();
    void Menu_View_SizeClick(ViewSize size);
    void Menu_View_FullScreenClick();
    void Menu_TMS_CaptureFrameClick();
    void Menu_TMS_ClearFrameClick();
    void Menu_TMS_RebootClick();
    void Menu_Help_KeyboardClick();
    void TrayIcon1Click();
    void PowerMonitor_SuspendQuery();
    void PowerMonitor_Resumed();
    void Menu_File_AutoReconnectClick();
    void Menu_File_ShareOnTheNetworkClick();

    void SaveSettings() override;
    void UpdateConnectionProfileListbox();
    // Lays the window out for the picture at that size (without storing the choice).
    void SetViewSize(ViewSize size);
    // The size shown, and the one the user chose and the settings keep: at start, a chosen
    // size whose window does not fit the screen gives way to a smaller one.
    ViewSize CurrentViewSize() const { return viewSize; }
    ViewSize ChosenViewSize() const { return chosenViewSize; }
    // The sizes whose window fits the screen are offered, the others disabled with the reason
    // (each time the View menu opens).
    void UpdateViewSizeMenu();
    // The window's frame with the picture at that size (not fitting the window).
    QSize FrameSizeAt(ViewSize size);
    void EnterFullScreen();
    void LeaveFullScreen();
    FullScreenView* FullScreen() const { return fullScreen; }
    // The infrared code of a remote key, straight to the TFIR (Ctrl+click).
    void SendTFIRCode(quint16 code);

    // SessionHost
    bool AskSendSwitchOffWhileRecording() override;

    KaveloSession& Session() { return session; }
    RemotePanel& Remote() { return *ui.Panel_Remote; }
    TfirSender& Tfir() { return *tfirSender; }
    ConnectionLifecycle& Lifecycle() { return lifecycle; }
    // The AutoConnector's run before each attempt; its window is a view of it.
    AutoConnectorRun& AutoConnectorRunner() { return autoConnectorRun; }
    // The desktop's button-face colour, for the parts of the window that show no data.
    QColor ButtonFace() const;
    ProfileStore& Profiles() { return profiles; }
    PowerMonitor& Power() { return *power; }
    QSystemTrayIcon* TrayIcon() const { return trayIcon; }
    KeyboardHelpWindow* KeyboardHelp() const { return keyboardHelp; }
    // Made when first shared, kept.
    ShareWindow* Share() const { return shareWindow; }
    // File > "Share on the network...": the window's session served to web pages at the
    // stored address (see WindowSettingsStore::ReadShareAddress), the same page and interface
    // as kavelo-hub's, with the same access token. Stopping closes every page's socket and
    // lets go of the keys they held.
    void StartSharing();
    void StopSharing();
    bool Sharing() const { return shareServer != nullptr; }
    int CurrentProfileIndex() const { return currentProfile; }
    QString ScreenshotFormat() const { return screenshotFormat; }
    QString ScreenshotDefaultExtension() const { return screenshotDialog.lastDefaultExtension; }

    // The connect that "/autoconnect" asks for, until it is made.
    bool AutoConnectPending() const;
    // The caption while no session is open.
    QString OfflineCaption() const { return offlineCaption; }
    // An additional instance ("/newinstance"): it leaves the TFIR alone.
    bool MultiInstance() const { return multiInstance; }

signals:
    // The settings were written (or a write was attempted, for a read-only INI).
    void SettingsSaved();

protected:
    // ConnectionHost
    const ConnectionProfile& CurrentProfile() const override;
    bool ProfileSelected() const override;
    bool HideOsd() const override;
    void AutoConnectorStarting(bool unattended) override;
    void AutoConnectorEnded() override;
    // The modal windows and the TFIR link; tests put answers of their own in their place.
    void OpenTfirSocket() override;
    void CloseTfirSocket() override;
    void FocusPicture() override;
    virtual bool RunProfilesDialog();
    // The keymaps and the remote picture of the selected model.
    virtual void LoadKeymaps();
    virtual void ShowRemotePicture();
    virtual bool TrayAvailable() const;
    // The part of the window's screen that windows may take (without the desktop's panels).
    virtual QRect AvailableArea() const;

    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString offlineCaption;
    bool multiInstance = false;
    std::optional<int> RunSingleInstanceCheck();
    std::optional<int> LoadSettings();
    void SelectFromCommandLine(const CommandLine& commandLine);
    void ShowRemoteModelOf(const ConnectionProfile& profile);
    void UpdateView();
    void UpdateMeterPanel(QWidget* panel, const QString& caption, bool highlighted,
                          const QColor& highlight);
    void UpdateDiagnostics();
    void ShowWholePicture();
    // Places the picture at the size shown, the remote beside it and the meters below it;
    // returns how much larger than the form the picture makes the central widget.
    QSize LayOut(QSize shown);
    // The picture as large as the central widget leaves room for, at its aspect.
    void LayOutFit();
    QList<std::pair<QAction*, ViewSize>> SizeActions() const;
    void UpdateDirectModePanel(bool on);
    void ShowMessage(const QString& text);
    // Draws the connection's status line in the live picture.
    void ShowStatus(const QString& text, const QColor& colour);
    void UpdateKeyboardHelp();
    void ShowShareError(const QString& text);

    MainWindowEnvironment environment;
    Ui::MainWindow ui;
    const TickClock& clock;
    KaveloSession session;
    ProfileStore profiles;
    WindowSettingsStore settingsStore;
    AutoConnectorRun autoConnectorRun;
    ConnectionLifecycle lifecycle;
    PowerMonitor* power;
    TfirSender* tfirSender;
    AutoConnectorWindow* autoConnector = nullptr; // made when first needed, kept
    ProfilesDialog* profilesDialog = nullptr;
    KeyboardHelpWindow* keyboardHelp = nullptr; // made when first asked for, kept
    ShareWindow* shareWindow = nullptr;
    // While sharing; the server goes before the model it serves.
    std::unique_ptr<SharedSession> sharedSession;
    std::unique_ptr<HubServer> shareServer;
    ProgramShell* shell = nullptr;
    QSystemTrayIcon* trayIcon = nullptr;
    QTimer timer1;
    int currentProfile = 0;
    ConnectionProfile noProfile; // answers while the list is empty
    QString screenshotFormat;
    screenshot::DialogMemory screenshotDialog;
    bool keymapsWait = false; // during the start, which loads the keymaps once at its end
    ViewSize viewSize = ViewSize::Percent100;
    ViewSize chosenViewSize = ViewSize::Percent100;
    FullScreenView* fullScreen;
    // Where the form puts the controls that a larger picture moves right or down.
    QSize formSize;
    QSize formPanelImage;
    QPoint formRemoteSelector;
    std::vector<std::pair<QWidget*, QPoint>> formBelowPicture;
};
