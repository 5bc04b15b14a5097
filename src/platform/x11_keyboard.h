#pragma once

// The X11 side of the keyboard, where the program runs on an X server; elsewhere (Wayland,
// offscreen) these do nothing and say so.
namespace x11keyboard {

// True when the program's windows are on an X server.
bool OnX11();

// Asks the X server not to send a release before each automatic repeat of a held key (XKB's
// detectable auto-repeat, a flag of this program's own connection), so that a hold arrives as
// presses and one release however busy the desktop is. True when the server granted it.
bool RequestDetectableAutoRepeat();

} // namespace x11keyboard
