// Sends key events straight to a window with XSendEvent, each with the X time stamp given: what a
// server gives when the release and the press of an automatic repeat arrive apart, which XTest
// cannot make (its events take the server's own time).
//
//   x_send_keys WINDOW STEP...
//   STEP: press:KEYSYM:TIME | release:KEYSYM:TIME | sleep:MILLISECONDS
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

bool Send(Display* display, Window window, bool press, const char* keysymName, Time time)
{
    const KeySym keysym = XStringToKeysym(keysymName);
    const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (keycode == 0) {
        std::fprintf(stderr, "x_send_keys: no key for %s\n", keysymName);
        return false;
    }
    XKeyEvent event{};
    event.type = press ? KeyPress : KeyRelease;
    event.display = display;
    event.window = window;
    event.root = DefaultRootWindow(display);
    event.subwindow = None;
    event.time = time;
    event.same_screen = True;
    event.keycode = keycode;
    const long mask = press ? KeyPressMask : KeyReleaseMask;
    if (!XSendEvent(display, window, True, mask, reinterpret_cast<XEvent*>(&event)))
        return false;
    XFlush(display);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: x_send_keys WINDOW STEP...\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "x_send_keys: no X display\n");
        return 1;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    int status = 0;
    for (int i = 2; i < argc && status == 0; ++i) {
        const std::string step = argv[i];
        const auto first = step.find(':');
        const auto second = step.find(':', first + 1);
        const std::string what = step.substr(0, first);
        if (what == "sleep" && first != std::string::npos) {
            XSync(display, False);
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::atoi(step.c_str() + first + 1)));
        } else if ((what == "press" || what == "release") && second != std::string::npos) {
            const std::string keysym = step.substr(first + 1, second - first - 1);
            const Time time = std::strtoul(step.c_str() + second + 1, nullptr, 10);
            if (!Send(display, window, what == "press", keysym.c_str(), time))
                status = 1;
        } else {
            std::fprintf(stderr, "x_send_keys: cannot read step %s\n", argv[i]);
            status = 2;
        }
    }
    XSync(display, False);
    XCloseDisplay(display);
    return status;
}
