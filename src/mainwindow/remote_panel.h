#pragma once

#include "remote/remote_control.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <memory>

class KaveloSession;
class QAction;
class QComboBox;
class QHelpEvent;
class QLabel;
class QMouseEvent;
class QScrollBar;
class QTimer;
class TickClock;

// The controls of the main window outside the panel that it drives.
struct RemotePanelControls {
    QComboBox* remoteSelector = nullptr;
    QLabel* directModePanel = nullptr; // a click on it switches Direct mode
    QAction* pasteNumbers = nullptr;
    QAction* pasteText = nullptr;
};

// Everything by which the user presses the PVR's keys: the remote pictures with their key mask
// and scroll bar (the panel's own children), the keyboard through the application-wide filter
// (AppMessage), Direct mode, and pasting. The keys go to the session; the keyboard router,
// Direct mode and the paste queue are the model, this widget their view and their wiring.
class RemotePanel : public QWidget {
    Q_OBJECT
public:
    // Where the pictures lie, and the scroll bar, in the panel.
    static constexpr QPoint kPicturePosition{20, 0};
    static constexpr int kScrollRange = 224;

    explicit RemotePanel(QWidget* parent = nullptr);
    ~RemotePanel() override;

    // Connects the panel to the session its keys go to and to the window's controls; once,
    // before anything else.
    void Attach(KaveloSession& session, const TickClock& clock,
                const RemotePanelControls& controls);

    // The folders searched for the keymap files, in order: the program's own, then the
    // installation's share folder.
    void SetKeymapFolders(const QStringList& folders) { keymapFolders = folders; }
    void SetKeymapFolder(const QString& folder) { keymapFolders = {folder}; }
    QString KeymapFile() const;
    // The file the maps in use came from (it may be missing: then the maps are empty).
    QString LoadedKeymapFile() const { return loadedKeymapFile; }

    // The selected model's picture, and only it, is visible.
    void ShowRemotePicture();
    // A larger live picture moves the panel right by the extra width; the extra height shows
    // more of the remote. The picture keeps its size, so its keys and their hit test do too.
    void SetExtraSpace(QSize extra);
    // A second window of the program (the full-screen picture) that takes keys for the PVR as
    // the main window does; null for none.
    void SetOtherKeyWindow(QWidget* window) { otherKeyWindow = window; }
    // Rebuilds the maps from the keymap file of the selected model; a bad line is reported.
    void LoadKeymaps();

    // A mouse press and release on the key mask, which lies over the pictures and takes their
    // clicks; the key is looked up on the picture as it is scrolled.
    void PressRemoteKey(const QMouseEvent& event);
    void ReleaseRemoteKey(const QMouseEvent& event);

    // Handlers, named after their component and event.
    void ScrollBar1Change(int position);
    void ToggleDirectMode();
    void PasteClipboardNumbers();
    void PasteClipboardText();

    // The tooltip of the key under a point of the key mask: its label and the keyboard keys
    // that press it; empty beside the keys.
    QString ToolTipAt(QPoint maskPoint) const;

    RemoteControl& Control() { return *control; }
    KeyboardRouter& Keyboard() { return control->Keyboard(); }
    DirectMode& Direct() { return control->Direct(); }
    PasteQueue& Paste() { return control->Paste(); }
    int Model() const;

signals:
    void SendTFIRCode(quint16 code);
    // A message for the user (a keymap file that could not be read to its end).
    void Message(const QString& text);
    void KeymapsLoaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The application-wide message hook: true drops the event.
    bool AppMessage(QObject* receiver, QEvent* event);
    // Keys go to the PVR only while the main window itself has them: no menu, popup or modal
    // window of the program is open and the receiver lies in the main window.
    bool KeysGoToThePvr(QObject* receiver) const;
    QPoint PicturePoint(QPoint maskPoint) const;
    // The other way: a rectangle of the picture where it lies on the key mask.
    QRect MaskRect(QRect pictureRect) const;
    bool ShowToolTip(const QHelpEvent& event);
    // The panel reaches from the top of the window's central widget to its bottom.
    void FollowParentHeight();

    RemotePanelControls controls;
    KaveloSession* session = nullptr;
    // The model this panel is the view of; made by Attach.
    std::unique_ptr<RemoteControl> control;
    QStringList keymapFolders;
    QString loadedKeymapFile;
    QLabel* pictures[3];
    QWidget* keyMask;
    QScrollBar* scrollBar;
    QPoint formPosition; // where the form puts the panel
    QWidget* otherKeyWindow = nullptr;
    // Sends a deferred key release that no press of the same key took back.
    QTimer* releaseTimer;
    // The release that ends a double-click on the Direct panel is no click of its own.
    bool panelDoubleClicked = false;
    // The sessions' count of opens and ends when the click on the remote was pressed.
    quint32 pressSession = 0;
};
