// Asks windows to close as a window manager's close box does (WM_DELETE_WINDOW), all in one
// flush, so that their programs close at the same moment; XTest input reaches one window after
// the other.
//
//   x_close_windows WINDOW...
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: x_close_windows WINDOW...\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "x_close_windows: no display\n");
        return 1;
    }
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    int result = 0;
    for (int i = 1; i < argc; ++i) {
        XClientMessageEvent event{};
        event.type = ClientMessage;
        event.display = display;
        event.window = Window(std::strtoul(argv[i], nullptr, 0));
        event.message_type = protocols;
        event.format = 32;
        event.data.l[0] = long(deleteWindow);
        event.data.l[1] = CurrentTime;
        if (!XSendEvent(display, event.window, False, NoEventMask,
                        reinterpret_cast<XEvent*>(&event)))
            result = 1;
    }
    XFlush(display);
    XCloseDisplay(display);
    return result;
}
