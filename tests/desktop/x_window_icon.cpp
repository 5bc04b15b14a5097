// Prints the sizes of the pictures in a window's _NET_WM_ICON, the icon a task bar or a window
// switcher draws, one "WIDTHxHEIGHT" per line, smallest first.
//
//   x_window_icon WINDOW
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: x_window_icon WINDOW\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "x_window_icon: no display\n");
        return 1;
    }
    const Window window = Window(std::strtoul(argv[1], nullptr, 0));
    const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The whole property: its length in 32-bit units is far below this.
    if (XGetWindowProperty(display, window, icon, 0, 1L << 24, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) != Success) {
        std::fprintf(stderr, "x_window_icon: cannot read the window's icon\n");
        XCloseDisplay(display);
        return 1;
    }
    // Format 32 comes as longs: width, height, then width * height pixels, picture after picture.
    std::vector<std::pair<unsigned long, unsigned long>> sizes;
    if (data && format == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i + 2 <= count;) {
            const unsigned long width = values[i];
            const unsigned long height = values[i + 1];
            if (width == 0 || height == 0 || width * height > count - i - 2)
                break;
            sizes.emplace_back(width, height);
            i += 2 + width * height;
        }
    }
    if (data)
        XFree(data);
    XCloseDisplay(display);
    std::sort(sizes.begin(), sizes.end());
    for (const auto& [width, height] : sizes)
        std::printf("%lux%lu\n", width, height);
    return 0;
}
