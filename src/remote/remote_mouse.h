#pragma once

#include <QPoint>
#include <Qt>

// What a mouse press or release on the remote picture sends. No state is kept between press and
// release: a release is looked up where the pointer is when the button goes up.
class RemoteMouse {
public:
    enum class Action { None, SendKey, SendTFIRCode };
    struct Result {
        Action action = Action::None;
        quint32 code = 0;

        bool operator==(const Result&) const = default;
    };

    // The held keys and buttons as the event reports them: for a press they include the pressed
    // button, for a release they are what is still held afterwards. AltGr counts as Ctrl+Alt.
    struct Held {
        Qt::KeyboardModifiers modifiers;
        Qt::MouseButtons buttons;
        bool doubleClick = false;
    };

    static Result Press(int model, const Held& held, QPoint point);
    static Result Release(int model, const Held& held, QPoint point);

private:
    enum Shift : unsigned {
        kShift = 1,
        kCtrl = 2,
        kAlt = 4,
        kLeft = 8,
        kRight = 16,
        kMiddle = 32,
        kDouble = 64
    };
    static unsigned ShiftState(const Held& held);
};
