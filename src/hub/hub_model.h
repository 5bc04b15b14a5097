#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <Qt>

// One PVR session as every viewer of the hub sees and operates it: the live picture, the state,
// the keys. kavelo-hub's own session answers for it, and so does a Kavelo window that shares its
// session; the web server knows nothing else of either.
class HubModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    enum class State {
        Disconnected,         // not connected and not trying
        SwitchingOn,          // the AutoConnector switches the PVR on through its TFIR
        Connecting,           // the session is being opened
        Connected,            // logged in, the picture is live
        Reconnecting,         // waiting for the next attempt (see Status::reconnectSeconds)
        AuthenticationFailed, // the PVR refused the password
    };

    struct Status {
        State state = State::Disconnected;
        // The status line as Kavelo shows it ("Reconnecting in 8 s", "Authentication failed").
        QString text;
        // Seconds to the next attempt while Reconnecting; -1 otherwise.
        int reconnectSeconds = -1;
        QString profile;      // the connection profile's name
        int remoteModel = -1; // remote::kModelTms ... remote::kModelSrp2401Eco, or remote::kNoModel
        quint64 bytesIn = 0;
        quint64 bytesOut = 0;
    };

    virtual Status CurrentStatus() const = 0;
    // The live 720 x 576 OSD as the session draws it.
    virtual const QImage& Picture() const = 0;

    // Everything a viewer needs to draw the current picture from nothing, as the session's
    // Screen draws it: the background colour of the frame picture, then block messages in the
    // PVR's own format (identifier word, count word, count pixel words; see
    // protocol/protocol.h), the cached video blocks first and then the cached OSD blocks.
    // Applied to a fresh Screen whose background is set to the colour, the messages give a
    // live picture equal to Picture() while the session is connected.
    struct Snapshot {
        quint32 backgroundColorRef = 0; // 0x00BBGGRR, as Screen::SetBGColor takes it
        QByteArray messages;
    };
    virtual Snapshot PictureSnapshot() const = 0;

    // A key of the remote (a code of the remote tables for the status's model, flags clear) held
    // down, as a mouse held on Kavelo's remote picture holds it, until ReleaseKey. False when
    // the session is not connected: nothing is sent then.
    virtual bool PressKey(quint32 code) = 0;
    virtual void ReleaseKey(quint32 code) = 0;

    // A desktop browser's keyboard, through Kavelo's keymap files and the same rules as
    // Kavelo's window: a Windows virtual-key code, the text the key gives, the modifiers held.
    virtual void KeyDown(quint8 virtualKey, const QString& text,
                         Qt::KeyboardModifiers modifiers) = 0;
    virtual void KeyUp(quint8 virtualKey, Qt::KeyboardModifiers modifiers) = 0;

    // Characters typed in a page's text field, sent as Direct-mode characters. False when not
    // connected.
    virtual bool TypeText(const QString& text) = 0;
    // A whole text pasted; a line break goes as 13 10. False when not connected.
    virtual bool PasteText(const QString& text) = 0;
    virtual bool DirectModeOn() const = 0;

    // The PVR asks whether to switch off while it records: every viewer is asked, the first
    // answer to an open question counts, and QuestionClosed tells the others.
    virtual void AnswerQuestion(int id, bool yes) = 0;

signals:
    // The block messages of one data event, exactly as the PVR sent them, once they are drawn
    // into Picture(). Emitted once per event, whatever the number of viewers.
    void BlocksDrawn(const QByteArray& messages);
    // The picture changed other than by blocks (a new session, cleared, a status text): a viewer
    // starts again from PictureSnapshot().
    void PictureReset();
    // Part of the picture changed (already drawn into Picture()), by blocks or otherwise.
    void PictureChanged(const QRect& rect);
    void StatusChanged();
    void DirectModeChanged(bool on);
    void QuestionAsked(int id, const QString& text);
    void QuestionClosed(int id);
};
