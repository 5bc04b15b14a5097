#pragma once

class QWidget;

// Restores a minimized window, raises and activates it. True when the window ended up active
// (on platforms that report it; offscreen and under some window managers activation is
// asynchronous, so the result then tells only that the request was made).
bool BringWindowToFront(QWidget* window);
