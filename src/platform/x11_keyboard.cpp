#include "platform/x11_keyboard.h"

#include <QGuiApplication>

// Xlib's headers define names such as None and KeyPress; they come last.
#if KAVELO_HAVE_X11
#include <X11/XKBlib.h>
#endif

namespace x11keyboard {

namespace {

#if KAVELO_HAVE_X11
Display* XDisplay()
{
    if (!qGuiApp)
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}
#endif

} // namespace

bool OnX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool RequestDetectableAutoRepeat()
{
#if KAVELO_HAVE_X11
    Display* display = XDisplay();
    if (!display)
        return false;
    Bool supported = False;
    return XkbSetDetectableAutoRepeat(display, True, &supported) && supported;
#else
    return false;
#endif
}

} // namespace x11keyboard
