#include "vfdwindow/vfd_window.h"

#include "platform/command_line.h"
#include "platform/registry_key.h"
#include "platform/tick_clock.h"
#include "vfd/vfd_log.h"
#include "widgets/program_shell.h"
#include "widgets/program_window.h"
#include "widgets/window_front.h"
#include "widgets/window_placement.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QLayout>
#include <QScreen>
#include <QSystemTrayIcon>

const QString VfdWindow::kDesignCaption = QStringLiteral("Kavelo VFD");

namespace {

constexpr int kTimerIntervalMs = 100;
// Fitted to the window, the panel keeps at least this size: half of its own.
constexpr QSize kFitMinimumPanel(410, 64);

} // namespace

VfdWindowEnvironment VfdWindowEnvironment::ForThisProgram()
{
    VfdWindowEnvironment e;
    e.TakeFromThisProgram();
    return e;
}

VfdWindow::VfdWindow(const VfdWindowEnvironment& environment_, QWidget* parent)
    : QMainWindow(parent), environment(environment_), clock(environment_.Clock()), session(clock),
      panel(bitmaps), profiles(environment_.Profiles()), settingsStore(profiles),
      connection(session, *this, clock)
{
    ui.setupUi(this);
    formSize = ui.ClientArea->minimumSize();
    formPanel = ui.Image_VFD->geometry();
    // The viewer's record has no remote picture; the one the main program stored survives.
    profiles.SetKeepsRemoteImageIndex(false);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    ui.Image_VFD->SetPicture(&panel.Picture());

    connect(ui.Button_Connect, &QPushButton::clicked, this, &VfdWindow::Button_ConnectClick);
    connect(ui.ComboBox_Profile, &QComboBox::activated, this, &VfdWindow::ComboBox_ProfileChange);
    connect(ui.Menu_File_SaveScreen, &QAction::triggered, this,
            &VfdWindow::Menu_File_SaveScreenClick);
    connect(ui.File_Menu_MinimizeToTray, &QAction::triggered, this,
            &VfdWindow::File_Menu_MinimizeToTrayClick);
    connect(ui.Menu_File_AutoReconnect, &QAction::triggered, this,
            &VfdWindow::Menu_File_AutoReconnectClick);
    connect(ui.Menu_File_NewInstance, &QAction::triggered, this,
            &VfdWindow::Menu_File_NewInstanceClick);
    connect(ui.Menu_File_Exit, &QAction::triggered, this, &VfdWindow::Menu_File_ExitClick);
    shell = new ProgramShell({.window = this,
                              .viewMenu = ui.Menu_View,
                              .sizes = SizeActions(),
                              .fitArea = ui.ClientArea,
                              .minimizeToTray = ui.File_Menu_MinimizeToTray,
                              .log = lcVfd},
                             {.sizeChosen = [this](ViewSize size) { Menu_View_SizeClick(size); },
                              .showSize = [this](ViewSize size) { SetViewSize(size); },
                              .frameSizeAt = [this](ViewSize size) { return FrameSizeAt(size); },
                              .layOutFit = [this] { LayOutFit(); },
                              .shownSize = [this] { return viewSize; },
                              .availableArea = [this] { return AvailableArea(); },
                              .trayAvailable = [this] { return TrayAvailable(); }});
    shell->SetProgramIcon(QStringLiteral("kavelo-vfd"));

    connect(&connection, &VfdConnection::ViewChanged, this, &VfdWindow::UpdateView);
    // A closed link darkens the panel.
    connect(&session, &DisplaySession::Closed, this,
            [this] { ui.Image_VFD->PictureChanged(panel.ShowAllOff()); });
    connect(&session, &DisplaySession::FrameReceived, this, &VfdWindow::ShowFrame);

    timer1.setInterval(kTimerIntervalMs);
    connect(&timer1, &QTimer::timeout, this, &VfdWindow::Timer1Timer);
}

VfdWindow::~VfdWindow()
{
    session.disconnect(this);
}

std::optional<int> VfdWindow::FormCreate()
{
    offlineCaption =
        ProgramShell::OfflineCaption(QStringLiteral("Kavelo VFD"), environment.programPath);
    connection.SetOfflineCaption(offlineCaption);

    // The viewer takes "/NewInstance" and "/AutoConnect"; it has no profile or remote to name.
    const CommandLine commandLine = CommandLine::Parse(environment.parameters);
    multiInstance = commandLine.newInstance;
    if (!multiInstance) {
        if (const auto exitCode = RunSingleInstanceCheck())
            return exitCode;
    }

    trayIcon = shell->MakeTrayIcon(
        connection.TrayHint(), [this] { TrayIcon1Click(); },
        ProgramShell::TrayShown::WhereThereIsATray);

    if (const QScreen* s = screen())
        move(x(), s->availableGeometry().top());

    if (const auto exitCode = LoadSettings())
        return exitCode;
    RestoreWindowPosition(this, settingsStore.ReadPosition());

    panel.LoadBackground();
    panel.FillLastFrame(0xFF);
    ui.Image_VFD->PictureChanged(panel.ShowAllOff() | panel.Picture().rect());
    timer1.start();
    qCDebug(lcVfd) << "started as" << windowTitle();
    // Connects to the selected profile once the window is up, as a click on Connect would.
    if (commandLine.autoConnect)
        shell->ConnectAtStart([this] {
            if (ConnectState() == VfdConnection::LinkState::Disconnected)
                Button_ConnectClick();
        });
    return std::nullopt;
}

std::optional<int> VfdWindow::RunSingleInstanceCheck()
{
    return shell->ClaimInstance(environment.semaphoreName, offlineCaption);
}

std::optional<int> VfdWindow::LoadSettings()
{
    const bool iniStore = profiles.ProfilesIniExists();
    const VfdSettings stored = settingsStore.Read();
    for (const QString& error : settingsStore.ReadErrors())
        qCWarning(lcVfd) << "settings:" << error;
    screenshotFormat = stored.screenshotFormat;
    if (!iniStore)
        settingsStore.RemoveOldValues();

    // A profile that cannot be read ends the load there; the user learns which one and why,
    // and goes on with the profiles before it.
    QString error;
    profiles.LoadAllProfiles(&error);
    if (!error.isEmpty()) {
        qCWarning(lcVfd) << error;
        ShowMessage(error);
    }
    if (profiles.Count() == 0) {
        // The viewer cannot define profiles; the main program does.
        ShowMessage(QStringLiteral("At least one connection profile is necessary.\r\n"
                                   "Please restart Kavelo and define a profile."));
        return 1;
    }

    // A stored number that names no loaded profile selects the first one.
    currentProfile =
        VfdSettingsStore::ProfileIndex(stored.currentConnectionProfile, profiles.Count());
    if (stored.minimizeToTray)
        ui.File_Menu_MinimizeToTray->setChecked(*stored.minimizeToTray);
    chosenViewSize = stored.view;
    shell->ShowStoredSize(stored.view);
    ui.Menu_File_AutoReconnect->setChecked(stored.autoReconnect);
    connection.SetAutoReconnect(stored.autoReconnect);

    ProgramShell::FillProfileList(ui.ComboBox_Profile, profiles);
    ui.ComboBox_Profile->setCurrentIndex(currentProfile);
    return std::nullopt;
}

void VfdWindow::SaveSettings()
{
    if (!settingsStore.Save(screenshotFormat, currentProfile,
                            ui.File_Menu_MinimizeToTray->isChecked(), chosenViewSize,
                            ui.Menu_File_AutoReconnect->isChecked()))
        qCDebug(lcVfd) << "settings not written";
    emit SettingsSaved();
}

const ConnectionProfile* VfdWindow::CurrentProfile() const
{
    return profiles.ProfileAt(currentProfile);
}

void VfdWindow::Menu_View_SizeClick(ViewSize size)
{
    chosenViewSize = size;
    SetViewSize(size);
    // A larger window may reach past the screen's edge: it comes back onto the screen.
    KeepWindowOnArea(this, AvailableArea());
    SaveSettings();
}

QList<std::pair<QAction*, ViewSize>> VfdWindow::SizeActions() const
{
    return {{ui.Menu_View_100, ViewSize::Percent100},
            {ui.Menu_View_150, ViewSize::Percent150},
            {ui.Menu_View_200, ViewSize::Percent200},
            {ui.Menu_View_Fit, ViewSize::FitToWindow}};
}

void VfdWindow::SetViewSize(ViewSize size)
{
    const bool wasFitted = viewSize == ViewSize::FitToWindow;
    viewSize = size;
    if (size == ViewSize::FitToWindow) {
        // The window keeps its size until the user changes it; the panel fills it.
        layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
        ui.ClientArea->setMinimumSize(ClientSizeFor(kFitMinimumPanel));
        ui.ClientArea->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        SetMaximizeOffered(this, true);
        layout()->invalidate();
        layout()->activate();
        LayOutFit();
    } else {
        if (wasFitted) {
            setWindowState(windowState() & ~Qt::WindowMaximized);
            SetMaximizeOffered(this, false);
        }
        const QSize client = LayOut(viewsize::ShownSize(size, formPanel.size()));
        layout()->setSizeConstraint(QLayout::SetFixedSize);
        ui.ClientArea->setFixedSize(client);
    }
    shell->CheckSize(size);
}

QSize VfdWindow::ClientSizeFor(QSize shown) const
{
    // The panel's left edge stays cut off by the same part of the picture.
    const int left = formPanel.x() * shown.width() / formPanel.width();
    return formSize + (shown - formPanel.size()) + QSize(left - formPanel.x(), 0);
}

QSize VfdWindow::LayOut(QSize shown)
{
    const int left = formPanel.x() * shown.width() / formPanel.width();
    ui.Image_VFD->setGeometry(QRect(QPoint(left, formPanel.y()), shown));
    ui.Image_VFD->SetShownSize(shown == formPanel.size() ? QSize() : shown);
    return ClientSizeFor(shown);
}

void VfdWindow::LayOutFit()
{
    // What the client area keeps beside and below the panel's visible part.
    const QSize visible = formPanel.size() + QSize(formPanel.x(), 0);
    const QSize margins = formSize - visible;
    const QSize client = ui.ClientArea->size();
    // The panel's cut-off part grows with it: the visible part is what has to fit. (Rounded
    // down twice, the panel's width never needs more than the client area has.)
    const QSize room((client.width() - margins.width()) * formPanel.width() / visible.width(),
                     client.height() - margins.height());
    LayOut(viewsize::FitSize(formPanel.size(), room, kFitMinimumPanel));
}

QSize VfdWindow::FrameSizeAt(ViewSize size)
{
    layout()->activate();
    const QSize client = ClientSizeFor(viewsize::ShownSize(size, formPanel.size()));
    // The menu bar above the client area, and the frame the desktop draws around it.
    const QSize menu = this->size() - ui.ClientArea->size();
    const QSize frame = frameGeometry().size().expandedTo(this->size()) - this->size();
    return client + menu + frame;
}

void VfdWindow::UpdateViewSizeMenu()
{
    shell->OfferSizesThatFit();
}

QRect VfdWindow::AvailableArea() const
{
    return ProgramShell::ScreenArea(this);
}

void VfdWindow::UpdateView()
{
    ui.Button_Connect->setText(connection.ButtonCaption());
    ui.Button_Connect->setEnabled(connection.ButtonEnabled());
    setWindowTitle(connection.Caption());
    if (trayIcon)
        trayIcon->setToolTip(connection.TrayHint());
}

void VfdWindow::Button_ConnectClick()
{
    connection.ConnectOrDisconnect();
}

void VfdWindow::ShowFrame(const QByteArray& frame)
{
    ui.Image_VFD->PictureChanged(panel.ShowFrame(frame));
}

void VfdWindow::ComboBox_ProfileChange()
{
    if (ui.ComboBox_Profile->currentIndex() != currentProfile)
        connection.StopReconnecting(); // it would reopen the profile the user left
    currentProfile = ui.ComboBox_Profile->currentIndex();
}

void VfdWindow::Timer1Timer()
{
    session.SendKeepAliveByte();
    connection.Tick();
}

void VfdWindow::Menu_File_SaveScreenClick()
{
    // The filter of the remembered format is taken even when the dialog is cancelled.
    screenshotDialog.lastFilterIndex =
        screenshot::SetupFor(screenshotFormat, screenshotDialog.lastFilterIndex).filterIndex;
    // The panel at 24 bits, JPEG at the writer's best quality.
    screenshot::SaveScreenshot(this, panel.Picture(), screenshotFormat, screenshotDialog,
                               [this] { SaveSettings(); }, {100, true});
}

void VfdWindow::File_Menu_MinimizeToTrayClick()
{
    // The action toggles its own check mark; it is saved with the next settings.
}

void VfdWindow::Menu_File_AutoReconnectClick()
{
    // Saved with the next settings, like "Minimize To Tray".
    connection.SetAutoReconnect(ui.Menu_File_AutoReconnect->isChecked());
}

void VfdWindow::Menu_File_NewInstanceClick()
{
    StartNewInstance(environment.programPath);
}

void VfdWindow::Menu_File_ExitClick()
{
    close();
}

void VfdWindow::TrayIcon1Click()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    BringWindowToFront(this);
}

void VfdWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // A minimized window goes to the tray when asked to.
    // The shell is made after the form, whose set-up sends state changes too.
    if (shell != nullptr)
        shell->WindowStateChanged(event);
}

bool VfdWindow::TrayAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void VfdWindow::closeEvent(QCloseEvent* event)
{
    // Closing the window darkens the panel. The close must not start a reconnect.
    connection.StopReconnecting();
    connection.SetAutoReconnect(false);
    session.CloseDisplaySocket();
    shell->ReleaseInstance();
    if (trayIcon)
        trayIcon->hide();
    SaveSettings();
    settingsStore.SavePosition(pos());
    event->accept();
}

void VfdWindow::ShowMessage(const QString& text)
{
    ShowMessageBox(this, text);
}
