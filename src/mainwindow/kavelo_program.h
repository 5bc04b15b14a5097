#pragma once

class QApplication;

// The whole run of Kavelo after the application object exists: the main window's start, the
// message loop, and the exit code.
int RunKaveloProgram(QApplication& app);
