/*
 * Joins the session, its lifecycle, the remote panel, the stored settings and the optional network
 * sharing in one window. The constructor wires the signals; FormCreate must then run before the
 * window is shown, since it loads the settings and may end the program with an exit code. User
 * actions go to the lifecycle, the session or the remote panel, and their signals come back to
 * refresh the button, picture, meters and captions. A 100 ms timer drives whatever depends on
 * time. The window is also the host that the lifecycle calls for the profile, the settings and the
 * TFIR socket.
 */
#include "mainwindow/main_window.h"

#include "hub/hub_options.h"
#include "hub/hub_server.h"
#include "hub/hub_token.h"
#include "hub/shared_session.h"
#include "mainwindow/auto_connector_window.h"
#include "mainwindow/full_screen_view.h"
#include "mainwindow/keyboard_help_window.h"
#include "mainwindow/profiles_dialog.h"
#include "mainwindow/remote_panel.h"
#include "mainwindow/share_window.h"
#include "platform/data_folders.h"
#include "platform/power_monitor.h"
#include "platform/registry_key.h"
#include "platform/tick_clock.h"
#include "tfir/tfir_sender.h"
#include "widgets/program_shell.h"
#include "widgets/program_window.h"
#include "widgets/window_front.h"
#include "widgets/window_placement.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QLoggingCategory>
#include <QScreen>
#include <QSystemTrayIcon>

Q_LOGGING_CATEGORY(lcMainWindow, "kavelo.mainwindow", QtWarningMsg)

namespace {

// The position in this list is the remoteImageIndex stored in a profile and the index in the combo
// box. Reordering the names would give existing profiles another remote.
const QStringList kRemoteModels = {QStringLiteral("TMS"), QStringLiteral("TF5000"),
                                   QStringLiteral("TF7100HD"), QStringLiteral("SRP2401Eco")};
constexpr int kTimerIntervalMs = 100;
const QColor kXmtHighlight(0xFF, 0x00, 0x00);
const QColor kRcvHighlight(0x00, 0xFF, 0x00);
// Fitted to the window, the picture keeps at least this room: the row of controls above it
// needs its width, and the meters below stay in reach.
constexpr QSize kFitMinimumRoom(600, 288);

// The empty part of each diagnostics bar, the filled part and the filled part's gradient end.
struct BarColours {
    const char* empty;
    const char* filled;
    const char* filledEnd;
};
// In the order of XiProgressBar1 to XiProgressBar4; the constructor pairs them by index.
constexpr BarColours kBarColours[4] = {{"#FFECC6", "#FFDE9B", "#B77B00"},
                                       {"#DCF5CB", "#DBF5C9", "#62C128"},
                                       {"#D5EAFF", "#DDEEFF", "#5EAEFF"},
                                       {"#FFD7D7", "#FFE8E8", "#FF8080"}};

QString BarStyle(const BarColours& c)
{
    return QStringLiteral("QProgressBar { border: 1px solid white; color: black;"
                          " font-family: Arial;"
                          " background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                          " stop:0 %1, stop:1 white); }"
                          " QProgressBar::chunk { background: qlineargradient(x1:0, y1:0,"
                          " x2:0, y2:1, stop:0 %2, stop:1 %3); }")
        .arg(QLatin1String(c.empty), QLatin1String(c.filled), QLatin1String(c.filledEnd));
}

// Packs a colour with red in the lowest byte, the reverse of QRgb. Red 255, green 128, blue 0
// gives 255 + 128 * 256 = 33023.
quint32 ColorRef(const QColor& colour)
{
    return quint32(colour.red()) | (quint32(colour.green()) << 8) | (quint32(colour.blue()) << 16);
}

} // namespace

MainWindowEnvironment MainWindowEnvironment::ForThisProgram()
{
    MainWindowEnvironment e;
    e.TakeFromThisProgram();
    return e;
}

MainWindow::MainWindow(const MainWindowEnvironment& environment_, QWidget* parent)
    : QMainWindow(parent), environment(environment_), clock(environment_.Clock()), session(clock),
      profiles(environment_.Profiles()), settingsStore(profiles), autoConnectorRun(clock),
      lifecycle(session, *this, autoConnectorRun, clock), power(new PowerMonitor(this)),
      tfirSender(new TfirSender(this)), fullScreen(new FullScreenView(this))
{
    ui.setupUi(this);
    // The sizes and positions of the form are taken before anything moves. LayOut and LayOutFit
    // work from these values instead of the current ones, so changing the view size many times
    // does not add up errors.
    formSize = ui.centralwidget->minimumSize();
    formPanelImage = ui.Panel_Image->size();
    formRemoteSelector = ui.ComboBox_RemoteSelector->pos();
    for (QWidget* below :
         {static_cast<QWidget*>(ui.Panel_NetworkXmt), static_cast<QWidget*>(ui.Panel_NetworkRcv),
          static_cast<QWidget*>(ui.Panel_NWInfo)})
        formBelowPicture.emplace_back(below, below->pos());
    // Tahoma at 11 pixels; where it is missing, Carlito keeps the texts inside their controls.
    QFont windowFont = font();
    windowFont.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Carlito")});
    windowFont.setPixelSize(11);
    setFont(windowFont);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Ties the window to the size its content asks for, so the user cannot resize it. SetViewSize
    // lifts this for the fitted view and puts it back for the others.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    session.SetHost(this);
    ui.Image1->SetPicture(&session.Picture().LivePicture());
    // The empty picture and the idle meters match the window around them, light or dark.
    session.Picture().SetButtonFace(ButtonFace().rgb());
    for (QWidget* panel :
         {static_cast<QWidget*>(ui.Panel_NetworkXmt), static_cast<QWidget*>(ui.Panel_NetworkRcv)}) {
        QPalette p = panel->palette();
        p.setColor(QPalette::Window, ButtonFace());
        panel->setPalette(p);
    }
    QProgressBar* bars[4] = {ui.XiProgressBar1, ui.XiProgressBar2, ui.XiProgressBar3,
                             ui.XiProgressBar4};
    for (int i = 0; i < 4; ++i)
        bars[i]->setStyleSheet(BarStyle(kBarColours[i]));

    connect(ui.Button_Connect, &QPushButton::clicked, this, &MainWindow::Button_ConnectClick);
    // The session goes on without the TFIR link; the user learns why it is missing.
    connect(tfirSender, &TfirSender::Error, this, &MainWindow::ShowMessage);
    connect(ui.CheckBox_HideOsd, &QCheckBox::clicked, this, &MainWindow::CheckBox_HideOsdClick);
    connect(ui.ComboBox_Profile, &QComboBox::activated, this, &MainWindow::ComboBox_ProfileChange);
    connect(ui.ComboBox_RemoteSelector, &QComboBox::activated, this,
            &MainWindow::ComboBox_RemoteSelectorChange);
    connect(ui.Menu_File_SaveScreen, &QAction::triggered, this,
            &MainWindow::Menu_File_SaveScreenClick);
    connect(ui.Menu_File_Backgroundcolor, &QAction::triggered, this,
            &MainWindow::Menu_File_BackgroundcolorClick);
    connect(ui.Menu_File_ConnectionProfiles, &QAction::triggered, this,
            &MainWindow::Menu_File_ConnectionProfilesClick);
    connect(ui.Menu_File_NetworkDiagnostics, &QAction::triggered, this,
            &MainWindow::Menu_File_NetworkDiagnosticsClick);
    connect(ui.Menu_File_AutoReconnect, &QAction::triggered, this,
            &MainWindow::Menu_File_AutoReconnectClick);
    connect(ui.Menu_File_ShareOnTheNetwork, &QAction::triggered, this,
            &MainWindow::Menu_File_ShareOnTheNetworkClick);
    connect(ui.File_Menu_NewInstance, &QAction::triggered, this,
            &MainWindow::File_Menu_NewInstanceClick);
    connect(ui.Menu_File_Exit, &QAction::triggered, this, &MainWindow::Menu_File_ExitClick);
    // The shell decides when a size is shown, and reaches the window through these callbacks. It
    // is made here, after the form's set-up, so code that can run earlier, such as changeEvent,
    // has to check it for null.
    shell = new ProgramShell({.window = this,
                              .viewMenu = ui.Menu_View,
                              .sizes = SizeActions(),
                              .fitArea = ui.centralwidget,
                              .minimizeToTray = ui.File_Menu_MinimizeToTray,
                              .log = lcMainWindow},
                             {.sizeChosen = [this](ViewSize size) { Menu_View_SizeClick(size); },
                              .showSize = [this](ViewSize size) { SetViewSize(size); },
                              .frameSizeAt = [this](ViewSize size) { return FrameSizeAt(size); },
                              .layOutFit = [this] { LayOutFit(); },
                              .shownSize = [this] { return viewSize; },
                              .availableArea = [this] { return AvailableArea(); },
                              .trayAvailable = [this] { return TrayAvailable(); }});
    shell->SetProgramIcon(QStringLiteral("kavelo"));
    connect(ui.Menu_View_FullScreen, &QAction::triggered, this,
            &MainWindow::Menu_View_FullScreenClick);
    // The shortcut leaves full screen too: it is an Alt key, which the PVR never gets.
    fullScreen->addAction(ui.Menu_View_FullScreen);
    fullScreen->SetPicture(&session.Picture().LivePicture());
    connect(fullScreen, &FullScreenView::LeaveRequested, this, &MainWindow::LeaveFullScreen);
    connect(ui.Menu_TMS_CaptureFrame, &QAction::triggered, this,
            &MainWindow::Menu_TMS_CaptureFrameClick);
    connect(ui.Menu_TMS_ClearFrame, &QAction::triggered, this,
            &MainWindow::Menu_TMS_ClearFrameClick);
    connect(ui.Menu_TMS_Reboot, &QAction::triggered, this, &MainWindow::Menu_TMS_RebootClick);
    connect(ui.Menu_Help_Keyboard, &QAction::triggered, this, &MainWindow::Menu_Help_KeyboardClick);

    RemotePanel* remote = ui.Panel_Remote;
    remote->Attach(session, clock,
                   {ui.ComboBox_RemoteSelector, ui.Panel_DirectMode, ui.Menu_Edit_PasteNumbers,
                    ui.Menu_Edit_PasteText});
    remote->SetKeymapFolders(
        datafolders::SearchFolders(QFileInfo(environment.programPath).absolutePath()));
    connect(remote, &RemotePanel::SendTFIRCode, this, &MainWindow::SendTFIRCode);
    connect(remote, &RemotePanel::Message, this, &MainWindow::ShowMessage);
    connect(remote, &RemotePanel::KeymapsLoaded, this, &MainWindow::UpdateKeyboardHelp);
    connect(&remote->Direct(), &DirectMode::Changed, this, &MainWindow::UpdateDirectModePanel);
    remote->SetOtherKeyWindow(fullScreen);

    connect(&session, &KaveloSession::PictureChanged, ui.Image1, &PictureView::PictureChanged);
    connect(&session, &KaveloSession::PictureChanged, fullScreen->View(),
            &PictureView::PictureChanged);
    // Besides the views, the diagnostics follow each change of the picture; UpdateDiagnostics
    // returns at once while they are hidden.
    connect(&session, &KaveloSession::PictureChanged, this, &MainWindow::UpdateDiagnostics);
    connect(&lifecycle, &ConnectionLifecycle::PictureChanged, ui.Image1,
            &PictureView::PictureChanged);
    connect(&lifecycle, &ConnectionLifecycle::PictureChanged, fullScreen->View(),
            &PictureView::PictureChanged);
    connect(&lifecycle, &ConnectionLifecycle::ViewChanged, this, &MainWindow::UpdateView);
    connect(&lifecycle, &ConnectionLifecycle::StatusChanged, this, &MainWindow::ShowStatus);
    TrafficMeter& meter = session.Meter();
    connect(&meter, &TrafficMeter::XmtChanged, this, [this, &meter] {
        UpdateMeterPanel(ui.Panel_NetworkXmt, meter.XmtCaption(), meter.XmtHighlighted(),
                         kXmtHighlight);
    });
    connect(&meter, &TrafficMeter::RcvChanged, this, [this, &meter] {
        UpdateMeterPanel(ui.Panel_NetworkRcv, meter.RcvCaption(), meter.RcvHighlighted(),
                         kRcvHighlight);
    });
    connect(power, &PowerMonitor::SuspendQuery, this, &MainWindow::PowerMonitor_SuspendQuery);
    connect(power, &PowerMonitor::Resumed, this, &MainWindow::PowerMonitor_Resumed);

    timer1.setInterval(kTimerIntervalMs);
    connect(&timer1, &QTimer::timeout, this, &MainWindow::Timer1Timer);
}

// Sharing ends first because the shared session holds references to the session, the lifecycle and
// this window. The session then lets go of its host before the members are destroyed.
MainWindow::~MainWindow()
{
    StopSharing();
    session.SetHost(nullptr);
}

// Returns an exit code when the program should end without showing the window, and nullopt when
// the start may go on. The order matters: the instance check comes before any setting is touched,
// the stored settings come before the command line, and the keymaps come after both.
std::optional<int> MainWindow::FormCreate()
{
    offlineCaption =
        ProgramShell::OfflineCaption(QStringLiteral("Kavelo"), environment.programPath);
    multiInstance = false;

    const CommandLine commandLine = CommandLine::Parse(environment.parameters);
    // A further instance skips the single-instance check. The multiInstance flag is later handed
    // to the TFIR sender and to the AutoConnector's run.
    if (commandLine.newInstance) {
        multiInstance = true;
        offlineCaption += QStringLiteral(" (TFIR support disabled)");
    } else if (const auto exitCode = RunSingleInstanceCheck()) {
        return exitCode;
    }

    lifecycle.SetOfflineCaption(offlineCaption);
    UpdateView();
    // A starting place at the top left of the screen, set before the stored position is restored.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().left(), screen->availableGeometry().top());

    ui.ComboBox_RemoteSelector->clear();
    ui.ComboBox_RemoteSelector->addItems(kRemoteModels);

    // The settings and the command line may each select a model; the keymaps wait for the
    // one the start ends with, so that a faulty keymap file is reported once.
    keymapsWait = true;
    if (const auto exitCode = LoadSettings())
        return exitCode;
    RestoreWindowPosition(this, settingsStore.ReadPosition());
    session.Picture().ClearVideoFrame();

    trayIcon = shell->MakeTrayIcon(
        lifecycle.TrayHint(), [this] { TrayIcon1Click(); }, ProgramShell::TrayShown::Always);

    session.Picture().ShowStatusText(KaveloSession::kDisconnectedText, Qt::red);
    ShowWholePicture();
    Remote().Direct().Set(false);
    UpdateDirectModePanel(Remote().Direct().On());

    // Runs after LoadSettings so that a profile or remote named on the command line replaces the
    // stored choice.
    SelectFromCommandLine(commandLine);
    keymapsWait = false;
    LoadKeymaps();

    // Connecting to the system bus waits for the bus thread; the window need not.
    if (environment.watchPower)
        AfterFirstPaint(this, [this] { power->Start(); });
    timer1.start();
    // Asked for last, so that the connect waits for the end of the start.
    if (commandLine.autoConnect)
        shell->ConnectAtStart([this] { Button_ConnectClick(); });
    qCDebug(lcMainWindow) << "started as" << windowTitle();
    return std::nullopt;
}

std::optional<int> MainWindow::RunSingleInstanceCheck()
{
    return shell->ClaimInstance(environment.semaphoreName, offlineCaption);
}

// Reads the stored settings and profiles into the window; an exit code means that no profile could
// be had. Several steps here end in SaveSettings, which writes the state of the controls, so each
// stored value must be in its control or kept in a local copy before such a step.
std::optional<int> MainWindow::LoadSettings()
{
    const WindowSettings stored = settingsStore.Read();
    for (const QString& error : settingsStore.ReadErrors())
        qCWarning(lcMainWindow) << "settings:" << error;
    session.Picture().SetBGColor(stored.bgColor);
    screenshotFormat = stored.screenshotFormat;
    chosenViewSize = stored.view;
    shell->ShowStoredSize(stored.view);
    settingsStore.RemoveOldValues();

    // A profile that cannot be read ends the load there; the user learns which one and why,
    // and goes on with the profiles before it (or defines one when there are none).
    QString error;
    profiles.LoadAllProfiles(&error);
    if (!error.isEmpty()) {
        qCWarning(lcMainWindow) << error;
        ShowMessage(error);
    }
    if (profiles.Count() == 0) {
        qCDebug(lcMainWindow) << "no connection profile: the profiles dialog comes first";
        // Accepting the dialog saves the settings; the profiles are then loaded afresh, whatever
        // the answer, and the start ends with exit code 1 if there are still none.
        if (RunProfilesDialog())
            SaveSettings();
        QString again;
        if (profiles.LoadAllProfiles(&again) == 0) {
            ShowMessage(QStringLiteral("At least one connection profile is necessary.\r\n"
                                       "Please restart Kavelo and define a profile."));
            return 1;
        }
    }

    // Read a second time because the profiles dialog and the save after it may have changed the
    // stored values since the first read.
    const WindowSettings current = settingsStore.Read();
    // A stored number that names no loaded profile selects the first one.
    currentProfile =
        WindowSettingsStore::ProfileIndex(current.currentConnectionProfile, profiles.Count());
    // The tray and reconnect settings go into the menu before ShowRemoteModelOf, which saves what
    // the menu shows. A missing tray setting leaves the form's own default.
    if (current.minimizeToTray)
        ui.File_Menu_MinimizeToTray->setChecked(*current.minimizeToTray);
    ui.Menu_File_AutoReconnect->setChecked(current.autoReconnect);
    lifecycle.SetAutoReconnect(current.autoReconnect);

    UpdateConnectionProfileListbox();
    ui.ComboBox_Profile->setCurrentIndex(currentProfile);

    ShowRemoteModelOf(*profiles.ProfileAt(currentProfile));

    // The first copy is used on purpose: ShowRemoteModelOf has just saved the still unchecked box
    // as "off". Checking it here and calling the click handler writes the "on" back and tells the
    // session.
    if (stored.hideOsd && !ui.CheckBox_HideOsd->isChecked()) {
        ui.CheckBox_HideOsd->setChecked(true);
        CheckBox_HideOsdClick();
    }
    return std::nullopt;
}

// Expects names already in lower case, as only the items' texts are lowered for the comparison.
// The first match wins, and a name without a match keeps the current selection. Setting the index
// from code does not emit activated, so the handlers are called by hand.
void MainWindow::SelectFromCommandLine(const CommandLine& commandLine)
{
    if (!commandLine.profileName.isEmpty()) {
        for (int i = 0; i < ui.ComboBox_Profile->count(); ++i) {
            if (LowerAsciiLetters(ui.ComboBox_Profile->itemText(i)) == commandLine.profileName) {
                ui.ComboBox_Profile->setCurrentIndex(i);
                ComboBox_ProfileChange();
                break;
            }
        }
    }
    if (!commandLine.remoteName.isEmpty()) {
        for (int i = 0; i < ui.ComboBox_RemoteSelector->count(); ++i) {
            if (LowerAsciiLetters(ui.ComboBox_RemoteSelector->itemText(i)) ==
                commandLine.remoteName) {
                ui.ComboBox_RemoteSelector->setCurrentIndex(i);
                ComboBox_RemoteSelectorChange();
                break;
            }
        }
    }
}

// Writes the state of the controls and members, not a stored copy, so it must not run before they
// hold the loaded values. A failed write is only logged, and SettingsSaved is emitted even then.
void MainWindow::SaveSettings()
{
    WindowSettings s;
    s.hideOsd = ui.CheckBox_HideOsd->isChecked();
    s.bgColor = session.Picture().BGColor();
    s.screenshotFormat = screenshotFormat;
    // The stored number counts from one: the third profile, index 2, is saved as 3.
    s.currentConnectionProfile = currentProfile + 1;
    s.minimizeToTray = ui.File_Menu_MinimizeToTray->isChecked();
    s.view = chosenViewSize;
    s.autoReconnect = ui.Menu_File_AutoReconnect->isChecked();
    if (!settingsStore.Save(s))
        qCDebug(lcMainWindow) << "settings not written (read-only INI or write error)";
    emit SettingsSaved();
}

void MainWindow::UpdateConnectionProfileListbox()
{
    ProgramShell::FillProfileList(ui.ComboBox_Profile, profiles);
}

// Falls back to the member noProfile when the index names no profile, so callers get a valid
// reference at all times. ProfileSelected tells the two cases apart.
const ConnectionProfile& MainWindow::CurrentProfile() const
{
    const ConnectionProfile* profile = profiles.ProfileAt(currentProfile);
    return profile ? *profile : noProfile;
}

bool MainWindow::ProfileSelected() const
{
    return profiles.ProfileAt(currentProfile) != nullptr;
}

bool MainWindow::HideOsd() const
{
    return ui.CheckBox_HideOsd->isChecked();
}

void MainWindow::FocusPicture()
{
    ui.Panel_Image->setFocus();
}

void MainWindow::ComboBox_ProfileChange()
{
    const int index = ui.ComboBox_Profile->currentIndex();
    const ConnectionProfile* profile = profiles.ProfileAt(index);
    if (!profile)
        return;
    if (index != currentProfile)
        lifecycle.StopReconnecting(); // it would reopen the profile the user left
    // Must be set before the remote is shown: ComboBox_RemoteSelectorChange writes the model into
    // the current profile, and would otherwise put the new profile's model into the old one.
    currentProfile = index;
    ShowRemoteModelOf(*profile);
}

// An index outside the list shows no model: with four models, 0 to 3 are shown and 4 becomes -1.
// The handler then leaves the stored index untouched. It is called directly because
// setCurrentIndex does not emit activated.
void MainWindow::ShowRemoteModelOf(const ConnectionProfile& profile)
{
    const int model = profile.remoteImageIndex;
    ui.ComboBox_RemoteSelector->setCurrentIndex(model >= 0 && model < kRemoteModels.size() ? model
                                                                                           : -1);
    ComboBox_RemoteSelectorChange();
}

// Runs for the user's choice, for a change of profile and during the start. It stores the model in
// the profile, then brings the picture, the settings and the keymaps into line with it.
void MainWindow::ComboBox_RemoteSelectorChange()
{
    const int model = ui.ComboBox_RemoteSelector->currentIndex();
    // Without a valid model shown, the stored one stays as it was.
    if (const ConnectionProfile* stored = profiles.ProfileAt(currentProfile);
        model >= 0 && stored) {
        // The profile is changed as a copy and handed back through SetProfile, as ProfileAt gives
        // only a const pointer.
        ConnectionProfile profile = *stored;
        profile.remoteImageIndex = model;
        profiles.SetProfile(currentProfile, profile);
    }
    ShowRemotePicture();
    SaveSettings();
    LoadKeymaps();
    // The pages show the profile and the remote of the window.
    if (sharedSession)
        sharedSession->UpdateStatus();
}

void MainWindow::Button_ConnectClick()
{
    // A key still held goes up on the PVR before the session that carries its release ends.
    if (lifecycle.SessionOpen())
        Remote().Keyboard().ReleaseHeldKeys();
    lifecycle.ConnectOrDisconnect();
}

void MainWindow::CheckBox_HideOsdClick()
{
    session.SendHideOsd(ui.CheckBox_HideOsd->isChecked());
    SaveSettings();
}

void MainWindow::Menu_TMS_RebootClick()
{
    if (AskYesNo(this, QStringLiteral("Do you really want to reboot your Toppy?"), true))
        session.SendReboot();
}

// The help window is made on first use and kept. It is not modal, so it can stay open beside the
// main window, where UpdateKeyboardHelp refreshes it after each load of the keymaps.
void MainWindow::Menu_Help_KeyboardClick()
{
    if (!keyboardHelp)
        keyboardHelp = new KeyboardHelpWindow(this);
    keyboardHelp->ShowKeymap(Remote().Keyboard().Maps(), Remote().Model(),
                             Remote().LoadedKeymapFile());
    keyboardHelp->show();
    keyboardHelp->raise();
    keyboardHelp->activateWindow();
}

void MainWindow::UpdateKeyboardHelp()
{
    // An open listing follows the model and its keymap file.
    if (keyboardHelp && keyboardHelp->isVisible())
        keyboardHelp->ShowKeymap(Remote().Keyboard().Maps(), Remote().Model(),
                                 Remote().LoadedKeymapFile());
}

// Runs ten times a second for the work that no event triggers: the end of the meters' highlights,
// the keep-alive and the lifecycle's own timing. The diagnostics are refreshed here as well, so
// they move on even when no picture data arrives.
void MainWindow::Timer1Timer()
{
    session.Meter().ExpireHighlights();
    session.SendKeepAlive();
    if (session.Diagnostics().shown)
        UpdateDiagnostics();
    lifecycle.Tick();
}

void MainWindow::PowerMonitor_SuspendQuery()
{
    // The session is closed before the inhibitor is released, because the system may go to sleep
    // as soon as it is let go.
    lifecycle.SuspendQuery();
    power->ReleaseInhibitor();
}

void MainWindow::PowerMonitor_Resumed()
{
    lifecycle.Resumed();
}

void MainWindow::Menu_File_AutoReconnectClick()
{
    lifecycle.SetAutoReconnect(ui.Menu_File_AutoReconnect->isChecked());
    SaveSettings();
}

void MainWindow::Menu_File_ShareOnTheNetworkClick()
{
    // The action has already toggled when triggered arrives, so isChecked gives the state the user
    // asked for.
    if (ui.Menu_File_ShareOnTheNetwork->isChecked())
        StartSharing();
    else
        StopSharing();
}

// Starts sharing in steps: address, token, shared session, server. A step that fails reports
// through ShowShareError and returns with neither server nor shared session left. The window is
// made first because the error report needs it as well.
void MainWindow::StartSharing()
{
    if (!shareWindow) {
        shareWindow = new ShareWindow(this);
        shareWindow->setFont(font());
        connect(shareWindow, &ShareWindow::Closed, this, &MainWindow::StopSharing);
    }
    // Ends any earlier sharing, so there is one server at most. This also clears the menu's check,
    // which is why it is set again afterwards.
    StopSharing();
    ui.Menu_File_ShareOnTheNetwork->setChecked(true);
    const QString stored = settingsStore.ReadShareAddress();
    QString error;
    const auto listen = HubOptions::ParseListen(stored);
    if (!listen) {
        ShowShareError(QStringLiteral("The address to share on, \"%1\" (ShareAddress in the "
                                      "settings), is not HOST:PORT.")
                           .arg(stored));
        return;
    }
    // The token of kavelo-hub: a link bookmarked for one opens the other.
    HubToken token;
    if (!token.LoadOrCreate(&error)) {
        ShowShareError(QStringLiteral("No access token: %1").arg(error));
        return;
    }
    sharedSession =
        std::make_unique<SharedSession>(session, lifecycle, Remote().Control(),
                                        static_cast<const ConnectionHost&>(*this), clock, false);
    HubServer::Options options;
    options.address = listen->first;
    options.port = listen->second;
    options.token = token.Token().toLatin1();
    shareServer = std::make_unique<HubServer>(*sharedSession, options);
    if (!shareServer->Listen(&error)) {
        // The server goes first, as it was built on a reference to the shared session.
        shareServer.reset();
        sharedSession.reset();
        ShowShareError(QStringLiteral("Cannot share: %1.").arg(error));
        return;
    }
    const QUrl link = shareServer->Link();
    // The log never holds the token.
    qCDebug(lcMainWindow).noquote() << "sharing on" << link.adjusted(QUrl::RemoveQuery).toString();
    // The port shown is the one the server reports, not the one taken from the settings.
    shareWindow->ShowLink(link, QStringLiteral("Listening on %1 port %2")
                                    .arg(options.address.toString())
                                    .arg(shareServer->Port()));
    shareWindow->show();
    shareWindow->raise();
    shareWindow->activateWindow();
}

// Needs shareWindow to exist; StartSharing makes it before its first possible error. Clearing the
// check keeps the menu in step with sharing being off.
void MainWindow::ShowShareError(const QString& text)
{
    qCWarning(lcMainWindow).noquote() << text;
    ui.Menu_File_ShareOnTheNetwork->setChecked(false);
    shareWindow->ShowError(text);
    shareWindow->show();
    shareWindow->raise();
    shareWindow->activateWindow();
}

// May be called at any time: without a server it only clears the menu's check. The destructor,
// closeEvent, a restart of sharing and the share window's Closed signal all rely on that.
void MainWindow::StopSharing()
{
    ui.Menu_File_ShareOnTheNetwork->setChecked(false);
    if (!shareServer)
        return;
    // The server closes before the keys are released, so that no page can press another one
    // afterwards. The shared session is destroyed last because the server refers to it.
    shareServer->Close();
    sharedSession->ReleaseKeys();
    shareServer.reset();
    sharedSession.reset();
    // By now shareServer is null, so a Closed signal caused by the hiding would end at the check
    // above.
    if (shareWindow)
        shareWindow->hide();
    qCDebug(lcMainWindow) << "sharing stopped";
}

// Copies what the lifecycle reports into the button, the titles and the tray hint. FormCreate
// calls it before the tray icon exists, hence the null check.
void MainWindow::UpdateView()
{
    ui.Button_Connect->setText(lifecycle.ButtonCaption());
    ui.Button_Connect->setEnabled(lifecycle.ButtonEnabled());
    setWindowTitle(lifecycle.Caption());
    fullScreen->setWindowTitle(windowTitle());
    if (trayIcon != nullptr)
        trayIcon->setToolTip(lifecycle.TrayHint());
}

void MainWindow::UpdateMeterPanel(QWidget* panel, const QString& caption, bool highlighted,
                                  const QColor& highlight)
{
    // The cast is unchecked, so the panel passed in must be a QLabel.
    static_cast<QLabel*>(panel)->setText(caption);
    const QColor colour = highlighted ? highlight : ButtonFace();
    // The palette is set only when the colour differs, since a new palette makes Qt update the
    // widget even if nothing changed to the eye. The repaint below draws at once instead of
    // waiting for the event loop.
    if (panel->palette().color(QPalette::Window) != colour) {
        QPalette p = panel->palette();
        p.setColor(QPalette::Window, colour);
        panel->setPalette(p);
    }
    panel->repaint();
}

// Copies the session's figures into the four bars, each held within 0 to 100: a backlog of 130
// shows as 100. While the diagnostics are hidden nothing is touched.
void MainWindow::UpdateDiagnostics()
{
    const BufferDiagnostics& d = session.Diagnostics();
    if (!d.shown)
        return;
    // The backlog may pass 100 %; the bar shows it full.
    ui.XiProgressBar1->setValue(qBound(0, d.bufferFill, 100));
    ui.XiProgressBar2->setValue(qBound(0, d.readPosition, 100));
    ui.XiProgressBar3->setValue(qBound(0, d.socketBacklog, 100));
    ui.XiProgressBar4->setValue(qBound(0, d.redrawProgress, 100));
    ui.Label_NWBufferSize->setText(d.bufferSizeText);
}

void MainWindow::Menu_File_NetworkDiagnosticsClick()
{
    const bool shown = ui.Menu_File_NetworkDiagnostics->isChecked();
    // The session is told first, because UpdateDiagnostics looks at the session's own shown flag
    // and would return early on the old value.
    session.SetDiagnosticsShown(shown);
    ui.Panel_NWInfo->setVisible(shown);
    UpdateDiagnostics();
}

void MainWindow::ShowWholePicture()
{
    ui.Image1->PictureChanged(session.Picture().LivePicture().rect());
}

void MainWindow::ShowMessage(const QString& text)
{
    ShowMessageBox(this, text);
}

bool MainWindow::AskSendSwitchOffWhileRecording()
{
    return AskYesNo(this, KaveloSession::kRecordingQuestion);
}

void MainWindow::UpdateDirectModePanel(bool on)
{
    ui.Panel_DirectMode->setStyleSheet(
        on ? QStringLiteral("background-color: #00FF00; color: black;")
           : QStringLiteral("background-color: #008000; color: white;"));
    ui.Panel_DirectMode->setFrameShadow(on ? QFrame::Sunken : QFrame::Raised);
}

void MainWindow::Menu_File_SaveScreenClick()
{
    screenshot::SaveScreenshot(this, session.Picture().LivePicture(), screenshotFormat,
                               screenshotDialog, [this] { SaveSettings(); });
}

void MainWindow::Menu_File_BackgroundcolorClick()
{
    Screen& screen = session.Picture();
    // The stored colour has red in its low byte. ColorRefToRgb turns it round for the dialog, and
    // ColorRef turns the chosen one back.
    QColorDialog dialog(QColor::fromRgb(Screen::ColorRefToRgb(screen.BGColor())), this);
    dialog.setObjectName(QStringLiteral("ColorDialog1"));
    dialog.setOptions(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    screen.SetBGColor(ColorRef(dialog.selectedColor()));
    SaveSettings();
    // A captured frame keeps its picture; the colour shows the next time it is cleared.
    if (!screen.VideoCaptured()) {
        screen.ClearVideoFrame();
        screen.RedrawAllMacroBlocks();
        ShowWholePicture();
    }
}

// The user's choice goes into chosenViewSize, which is what SaveSettings writes. The shell can
// show another size through SetViewSize alone; that changes viewSize and leaves the stored choice
// as it was.
void MainWindow::Menu_View_SizeClick(ViewSize size)
{
    chosenViewSize = size;
    SetViewSize(size);
    // A larger window may reach past the screen's edge: it comes back onto the screen.
    KeepWindowOnArea(this, AvailableArea());
    SaveSettings();
}

QList<std::pair<QAction*, ViewSize>> MainWindow::SizeActions() const
{
    return {{ui.Menu_View_100, ViewSize::Percent100},
            {ui.Menu_View_150, ViewSize::Percent150},
            {ui.Menu_View_200, ViewSize::Percent200},
            {ui.Menu_View_TvAspect, ViewSize::TvAspect},
            {ui.Menu_View_Fit, ViewSize::FitToWindow}};
}

// Switches between two ways of sizing. Fitted, the user sets the window's size and the picture
// follows; at the other sizes the picture sets the window's size, which is then fixed.
void MainWindow::SetViewSize(ViewSize size)
{
    const bool wasFitted = viewSize == ViewSize::FitToWindow;
    viewSize = size;
    const QSize picture = session.Picture().LivePicture().size();
    if (size == ViewSize::FitToWindow) {
        // The window keeps its size until the user changes it; the picture fills it.
        layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
        // The form's size with the picture's share replaced by the minimum room. A form of 900x700
        // around a 720x576 picture gives 780x412.
        ui.centralwidget->setMinimumSize(formSize - picture + kFitMinimumRoom);
        ui.centralwidget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        SetMaximizeOffered(this, true);
        // Makes the layout apply the new limits now, since LayOutFit reads the central widget's
        // size straight after.
        layout()->invalidate();
        layout()->activate();
        LayOutFit();
    } else {
        if (wasFitted) {
            // A fixed-size window must not stay maximized, so that state is dropped before the
            // maximize button is withdrawn.
            setWindowState(windowState() & ~Qt::WindowMaximized);
            SetMaximizeOffered(this, false);
        }
        const QSize extra = LayOut(viewsize::ShownSize(size, picture));
        layout()->setSizeConstraint(QLayout::SetFixedSize);
        // The form's size plus the extra space that LayOut returned. A 720x576 picture shown at
        // 1080x864 widens the window by 360 and heightens it by 288.
        ui.centralwidget->setFixedSize(formSize + extra);
    }
    shell->CheckSize(size);
    fullScreen->SetAspect(size == ViewSize::TvAspect ? QSize(4, 3) : picture);
}

// Places the controls for a picture of the given size and returns how much the content grows
// against the form; the values are negative when it shrinks. A 720x576 picture shown at 480x384
// gives -120 and -192: the width counts as 600, the minimum room, while the height follows the
// picture.
QSize MainWindow::LayOut(QSize shown)
{
    const QSize picture = session.Picture().LivePicture().size();
    // A picture narrower than the room of the controls above it leaves the remote there.
    const QSize extra(qMax(shown.width(), kFitMinimumRoom.width()) - picture.width(),
                      shown.height() - picture.height());
    ui.Image1->SetShownSize(shown == picture ? QSize() : shown);
    ui.Panel_Image->resize(formPanelImage - picture + shown);
    ui.ComboBox_RemoteSelector->move(formRemoteSelector + QPoint(extra.width(), 0));
    // The offset is added to the position in the form, not to the present one, so a second call
    // with the same size moves nothing.
    for (const auto& [widget, position] : formBelowPicture)
        widget->move(position + QPoint(0, extra.height()));
    Remote().SetExtraSpace(extra);
    return extra;
}

// Finds the room left for the picture in the present window and lays it out at the size that fits.
// It resizes only what lies inside the central widget, never the window itself.
void MainWindow::LayOutFit()
{
    const QSize picture = session.Picture().LivePicture().size();
    // The remote beside the picture keeps its own height (it scrolls), so only the controls
    // above the picture and the meters below it take height from the picture.
    int belowBottom = ui.Panel_Image->y() + formPanelImage.height();
    for (const auto& [widget, position] : formBelowPicture)
        belowBottom = qMax(belowBottom, position.y() + widget->height());
    // The space the picture cannot have, with the left margin of its panel repeated at the bottom.
    // If the lowest meter ends at 650, the margin is 8 and the picture is 576 high, 82 pixels are
    // taken, so a central widget 700 high leaves 618.
    const QSize around(formSize.width() - picture.width(),
                       belowBottom + ui.Panel_Image->x() - picture.height());
    LayOut(viewsize::FitSize(picture, ui.centralwidget->size() - around, kFitMinimumRoom));
}

// Works out how large the whole window would be at a size, without changing it, so that the shell
// can compare sizes with the screen.
QSize MainWindow::FrameSizeAt(ViewSize size)
{
    // Settles any pending layout first; otherwise the difference between window and central widget
    // below could mix old and new sizes.
    layout()->activate();
    const QSize picture = session.Picture().LivePicture().size();
    const QSize central = formSize - picture + viewsize::ShownSize(size, picture);
    // The menu bar above the central widget, and the frame the desktop draws around it.
    const QSize menu = this->size() - ui.centralwidget->size();
    // Taking the larger of the two sizes keeps the frame from coming out negative; where no frame
    // is reported, it counts as zero.
    const QSize frame = frameGeometry().size().expandedTo(this->size()) - this->size();
    return central + menu + frame;
}

void MainWindow::UpdateViewSizeMenu()
{
    shell->OfferSizesThatFit();
}

QRect MainWindow::AvailableArea() const
{
    return ProgramShell::ScreenArea(this);
}

void MainWindow::Menu_View_FullScreenClick()
{
    if (fullScreen->isVisible())
        LeaveFullScreen();
    else
        EnterFullScreen();
}

void MainWindow::EnterFullScreen()
{
    // The full-screen view is a window of its own, so it is given the current title and icon each
    // time it opens.
    fullScreen->setWindowTitle(windowTitle());
    fullScreen->setWindowIcon(windowIcon());
    fullScreen->Enter(screen());
}

// Reached from the menu action and from the view's LeaveRequested. A request while the view is
// hidden does nothing, so it cannot pull the main window to the front.
void MainWindow::LeaveFullScreen()
{
    if (!fullScreen->isVisible())
        return;
    fullScreen->hide();
    BringWindowToFront(this);
    FocusPicture();
}

void MainWindow::Menu_TMS_CaptureFrameClick()
{
    session.SendCaptureFrame();
}

void MainWindow::Menu_TMS_ClearFrameClick()
{
    session.Picture().ClearVideoFrame();
    // The blocks are redrawn into the cleared picture before the view is told, so that one repaint
    // shows the finished result.
    session.Picture().RedrawAllMacroBlocks();
    ShowWholePicture();
}

void MainWindow::AutoConnectorStarting(bool)
{
    // Made before the run starts: a run that cannot begin says why in a box of its window.
    if (!autoConnector)
        autoConnector = new AutoConnectorWindow(autoConnectorRun, this);
    autoConnectorRun.SetMultiInstance(multiInstance);
}

// The window is only hidden, so the next attempt uses it again.
void MainWindow::AutoConnectorEnded()
{
    if (autoConnector)
        autoConnector->hide();
}

void MainWindow::ShowStatus(const QString& text, const QColor& colour)
{
    // The text is drawn into the shared picture, which does not repaint anything by itself; both
    // views have to be told.
    session.Picture().ShowStatusText(text, colour);
    const QRect rect = session.Picture().LivePicture().rect();
    ui.Image1->PictureChanged(rect);
    fullScreen->View()->PictureChanged(rect);
}

void MainWindow::OpenTfirSocket()
{
    // Passed on before each use of the sender, here and in SendTFIRCode, because the flag is not
    // settled until FormCreate has read the command line.
    tfirSender->SetMultiInstance(multiInstance);
    tfirSender->Open(CurrentProfile());
}

void MainWindow::CloseTfirSocket()
{
    tfirSender->Close();
}

// Does nothing while keymapsWait is set. The changes of model during the start pass through here,
// and FormCreate clears the flag and calls once for the final model.
void MainWindow::LoadKeymaps()
{
    if (keymapsWait)
        return;
    qCDebug(lcMainWindow) << "keymap file" << Remote().KeymapFile();
    Remote().LoadKeymaps();
}

void MainWindow::ShowRemotePicture()
{
    Remote().ShowRemotePicture();
}

void MainWindow::SendTFIRCode(quint16 code)
{
    tfirSender->SetMultiInstance(multiInstance);
    // Without a selected profile there is no PVR to address, and the code is dropped.
    if (const ConnectionProfile* profile = profiles.ProfileAt(currentProfile))
        tfirSender->SendTFIRCode(*profile, code);
}

bool MainWindow::RunProfilesDialog()
{
    if (!profilesDialog)
        profilesDialog = new ProfilesDialog(profiles, this);
    return profilesDialog->exec() == QDialog::Accepted;
}

// Saves the settings and refills the list whether the dialog was accepted or not.
void MainWindow::Menu_File_ConnectionProfilesClick()
{
    RunProfilesDialog();
    SaveSettings();
    UpdateConnectionProfileListbox();
}

void MainWindow::File_Menu_NewInstanceClick()
{
    StartNewInstance(environment.programPath);
}

void MainWindow::Menu_File_ExitClick()
{
    close();
}

void MainWindow::TrayIcon1Click()
{
    // A window that was hidden or minimized must be shown again before it can be brought to the
    // front.
    showNormal();
    BringWindowToFront(this);
}

QColor MainWindow::ButtonFace() const
{
    return palette().color(QPalette::Button);
}

bool MainWindow::AutoConnectPending() const
{
    return shell->ConnectPending();
}

bool MainWindow::TrayAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The pages' keys go up while the session that carries them is still open.
    StopSharing();
    // The close must not start a reconnect.
    lifecycle.StopReconnecting();
    // Only the lifecycle is told. The menu keeps its check, and that check is what SaveSettings
    // writes, so the user's setting survives the close.
    lifecycle.SetAutoReconnect(false);
    lifecycle.CloseSessionSockets();
    // The position is saved here and not in SaveSettings, so moving the window costs no write
    // until it closes.
    if (!settingsStore.SavePosition(pos()))
        qCDebug(lcMainWindow) << "position not written (read-only INI or write error)";
    if (trayIcon != nullptr)
        trayIcon->hide();
    event->accept();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The shell is made after the form, whose set-up sends state changes too.
    if (shell != nullptr)
        shell->WindowStateChanged(event);
}
