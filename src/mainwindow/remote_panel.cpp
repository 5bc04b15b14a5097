#include "mainwindow/remote_panel.h"

#include "platform/x11_keyboard.h"
#include "remote/keymap_guide.h"
#include "remote/remote_mouse.h"
#include "remote/remote_pictures.h"
#include "session/kavelo_session.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <utility>

Q_LOGGING_CATEGORY(lcRemote, "kavelo.remote", QtWarningMsg)

namespace {

constexpr int kKeyMaskWidth = 236;
constexpr int kKeyMaskHeight = 800;
constexpr QRect kScrollBarGeometry{0, 35, 17, 578};
// How long a key release waits for the press of an automatic repeat sent apart from it. Long
// enough for a busy desktop; a release that late still ends the hold on the PVR.
constexpr int kReleaseWaitMs = 150;

} // namespace

RemotePanel::RemotePanel(QWidget* parent) : QWidget(parent), releaseTimer(new QTimer(this))
{
    static const char* const kPictureNames[] = {"Image_Remote_TMS", "Image_Remote_5000",
                                                "Image_Remote_TP800"};
    // The pictures are read when first shown: most users only ever see one of them.
    for (int i = 0; i < remote::kPictureCount; ++i) {
        pictures[i] = new QLabel(this);
        pictures[i]->setObjectName(QLatin1String(kPictureNames[i]));
        pictures[i]->move(kPicturePosition);
        pictures[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
        pictures[i]->hide();
    }
    keyMask = new QWidget(this);
    keyMask->setObjectName(QStringLiteral("Image_KeyMask"));
    keyMask->setGeometry(QRect(kPicturePosition, QSize(kKeyMaskWidth, kKeyMaskHeight)));
    keyMask->raise();

    scrollBar = new QScrollBar(Qt::Vertical, this);
    scrollBar->setObjectName(QStringLiteral("ScrollBar1"));
    scrollBar->setGeometry(kScrollBarGeometry);
    scrollBar->setRange(0, kScrollRange);
    scrollBar->setPageStep(10);
    // A click on the bar must not take the keyboard from the picture.
    scrollBar->setFocusPolicy(Qt::NoFocus);
    connect(scrollBar, &QScrollBar::valueChanged, this, &RemotePanel::ScrollBar1Change);
}

void RemotePanel::Attach(KaveloSession& kaveloSession, const TickClock& clock,
                         const RemotePanelControls& remoteControls)
{
    Q_ASSERT(!session);
    session = &kaveloSession;
    controls = remoteControls;
    formPosition = pos();
    control = std::make_unique<RemoteControl>(kaveloSession, clock);
    control->Keyboard().SetPasteNumbers([this] { PasteClipboardNumbers(); });

    if (controls.pasteNumbers)
        connect(controls.pasteNumbers, &QAction::triggered, this,
                &RemotePanel::PasteClipboardNumbers);
    if (controls.pasteText)
        connect(controls.pasteText, &QAction::triggered, this, &RemotePanel::PasteClipboardText);
    // On X11 a held key may arrive as release and press pairs; with detectable auto-repeat the
    // server sends presses only, and a pair sent apart all the same is joined here.
    releaseTimer->setSingleShot(true);
    releaseTimer->setInterval(kReleaseWaitMs);
    connect(releaseTimer, &QTimer::timeout, this,
            [this] { control->Keyboard().SendPendingRelease(); });
    if (x11keyboard::OnX11()) {
        control->Keyboard().SetDeferReleases(true);
        qCInfo(lcRemote) << "detectable auto-repeat:"
                         << (x11keyboard::RequestDetectableAutoRepeat() ? "on" : "not offered");
    }
    // The window's members go before its child objects: from then on nothing may reach them.
    connect(session, &QObject::destroyed, this, [this] { qApp->removeEventFilter(this); });
    qApp->installEventFilter(this);
}

RemotePanel::~RemotePanel()
{
    qApp->removeEventFilter(this);
}

int RemotePanel::Model() const
{
    return controls.remoteSelector ? controls.remoteSelector->currentIndex() : remote::kNoModel;
}

QString RemotePanel::KeymapFile() const
{
    return Keymaps::FileFor(keymapFolders, Model());
}

void RemotePanel::ShowRemotePicture()
{
    const remote::RemoteModel shown = remote::PictureOf(Model());
    for (int i = 0; i < remote::kPictureCount; ++i) {
        if (int(shown) == i && pictures[i]->pixmap().isNull()) {
            const QPixmap pixmap = QPixmap::fromImage(RemotePicture(shown));
            pictures[i]->setPixmap(pixmap);
            pictures[i]->resize(pixmap.size());
        }
        pictures[i]->setVisible(int(shown) == i);
    }
    keyMask->raise();
}

void RemotePanel::SetExtraSpace(QSize extra)
{
    move(formPosition + QPoint(extra.width(), 0));
    FollowParentHeight();
    scrollBar->setGeometry(kScrollBarGeometry.adjusted(0, 0, 0, extra.height()));
    // What the taller window shows already needs no scrolling.
    scrollBar->setRange(0, qMax(0, kScrollRange - extra.height()));
    ScrollBar1Change(scrollBar->value());
}

void RemotePanel::LoadKeymaps()
{
    QString error;
    loadedKeymapFile = KeymapFile();
    const bool ok = control->Keyboard().Maps().Load(loadedKeymapFile, &error);
    emit KeymapsLoaded();
    if (!ok)
        emit Message(error);
}

QString RemotePanel::ToolTipAt(QPoint maskPoint) const
{
    const QPoint point = PicturePoint(maskPoint);
    return KeymapGuide::ToolTip(control->Keyboard().Maps(), Model(),
                                remote::KeyAt(Model(), point.x(), point.y()),
                                control->Direct().On());
}

bool RemotePanel::ShowToolTip(const QHelpEvent& event)
{
    const QPoint point = PicturePoint(event.pos());
    const int key = remote::KeyAt(Model(), point.x(), point.y());
    const QString text = ToolTipAt(event.pos());
    if (text.isEmpty()) {
        QToolTip::hideText();
        return false;
    }
    // Shown while the pointer stays on the key; the next key gets its own.
    const remote::KeyRect& r = remote::Keys()[key].rects[int(remote::PictureOf(Model()))];
    QToolTip::showText(event.globalPos(), text, keyMask, MaskRect(r.ToQRect()));
    qCDebug(lcRemote).noquote() << "tooltip:" << text.simplified();
    return true;
}

QPoint RemotePanel::PicturePoint(QPoint maskPoint) const
{
    return maskPoint + QPoint(0, scrollBar->value());
}

QRect RemotePanel::MaskRect(QRect pictureRect) const
{
    return pictureRect.translated(0, -scrollBar->value());
}

void RemotePanel::PressRemoteKey(const QMouseEvent& event)
{
    pressSession = control->SessionChanges();
    const bool doubleClick = event.type() == QEvent::MouseButtonDblClick;
    const RemoteMouse::Result result =
        RemoteMouse::Press(Model(), {event.modifiers(), event.buttons(), doubleClick},
                           PicturePoint(event.position().toPoint()));
    if (result.action == RemoteMouse::Action::SendTFIRCode)
        emit SendTFIRCode(quint16(result.code));
    else if (result.action == RemoteMouse::Action::SendKey)
        session->SendKey(result.code);
}

void RemotePanel::ReleaseRemoteKey(const QMouseEvent& event)
{
    if (pressSession != control->SessionChanges())
        return; // its press went to a session that has ended
    const RemoteMouse::Result result = RemoteMouse::Release(
        Model(), {event.modifiers(), event.buttons()}, PicturePoint(event.position().toPoint()));
    if (result.action == RemoteMouse::Action::SendKey)
        session->SendKey(result.code);
}

void RemotePanel::ScrollBar1Change(int position)
{
    for (QLabel* picture : pictures)
        picture->move(kPicturePosition.x(), kPicturePosition.y() - position);
}

void RemotePanel::FollowParentHeight()
{
    if (const QWidget* parent = parentWidget())
        resize(width(), parent->height());
}

void RemotePanel::ToggleDirectMode()
{
    control->Direct().Toggle();
}

void RemotePanel::PasteClipboardNumbers()
{
    control->Paste().PasteNumbers(QGuiApplication::clipboard()->text());
}

void RemotePanel::PasteClipboardText()
{
    control->Paste().PasteText(QGuiApplication::clipboard()->text());
}

// Installed on the application, so it sees the events of the key mask and the panel too.
bool RemotePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        FollowParentHeight();
    if (watched == keyMask) {
        switch (event->type()) {
        case QEvent::ToolTip:
            if (!ShowToolTip(*static_cast<QHelpEvent*>(event)))
                event->ignore();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            PressRemoteKey(*static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::MouseButtonRelease:
            ReleaseRemoteKey(*static_cast<QMouseEvent*>(event));
            return true;
        default:
            break;
        }
    }
    if (watched == controls.directModePanel) {
        // A double-click switches once, as on a button: press, release (the click), double-click,
        // release (no click).
        if (event->type() == QEvent::MouseButtonDblClick)
            panelDoubleClicked = true;
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const bool endsDoubleClick = std::exchange(panelDoubleClicked, false);
            if (mouse->button() == Qt::LeftButton && !endsDoubleClick &&
                controls.directModePanel->rect().contains(mouse->position().toPoint()))
                ToggleDirectMode();
        }
    }
    return AppMessage(watched, event);
}

bool RemotePanel::KeysGoToThePvr(QObject* receiver) const
{
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return false;
    const QWidget* mainWindow = window();
    // Offscreen there is no active window at all; on a desktop it must be the main window or
    // its full-screen picture.
    const auto ours = [&](const QWidget* w) {
        return w == mainWindow || (w != nullptr && w == otherKeyWindow && w->isVisible());
    };
    const QWidget* active = QApplication::activeWindow();
    if (active && !ours(active))
        return false;
    if (const auto* widget = qobject_cast<const QWidget*>(receiver))
        return ours(widget->window());
    if (const auto* window = qobject_cast<const QWindow*>(receiver))
        return window == mainWindow->windowHandle() ||
               (otherKeyWindow != nullptr && otherKeyWindow->isVisible() &&
                window == otherKeyWindow->windowHandle());
    return false;
}

bool RemotePanel::AppMessage(QObject* receiver, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!KeysGoToThePvr(receiver))
            return false;
        if (!control->Keyboard().TakesShortcut(*key)) {
            control->Keyboard().PressLeftToTheProgram(*key);
            return false;
        }
        key->accept();
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_AltGr && !key->isAutoRepeat())
            qCDebug(lcRemote) << "AltGr" << (event->type() == QEvent::KeyPress ? "down" : "up");
        if (!KeysGoToThePvr(receiver)) {
            control->Keyboard().KeyElsewhere(*key);
            return false;
        }
        const bool drop = control->Keyboard().KeyEvent(*key);
        if (control->Keyboard().ReleasePending())
            releaseTimer->start();
        else
            releaseTimer->stop();
        return drop;
    }
    case QEvent::ApplicationStateChange:
        if (static_cast<QApplicationStateChangeEvent*>(event)->applicationState() !=
            Qt::ApplicationActive) {
            qCDebug(lcRemote) << "the program lost the keyboard";
            control->Keyboard().ReleaseHeldKeys();
            control->Keyboard().ResetModifiers();
        } else {
            // Back with the keyboard: AltGr, if it was down when the keyboard went, was let go
            // elsewhere, even if its press reached this program only after it had gone.
            qCDebug(lcRemote) << "the program has the keyboard";
            control->Keyboard().ResetModifiers();
        }
        return false;
    case QEvent::ApplicationDeactivate:
        control->Keyboard().ReleaseHeldKeys();
        control->Keyboard().ResetModifiers();
        return false;
    default:
        return false;
    }
}
