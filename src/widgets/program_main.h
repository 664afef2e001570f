// What the main() of each window program does: checks that there is a
// display, creates the application object and the main window, then runs the
// message loop, or with "--screenshot FILE" renders the main window into a
// PNG file once start-up is done and ends.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

namespace dbfui {

// createMainWindow builds the main window (and whatever other windows the
// program creates at start-up, which it owns). An error escaping it is shown
// and ends the program. Returns the program's exit status: 0, or 1 when
// there is no display, the main window could not be created or the
// screenshot not written, 2 for a command-line error.
int RunWindowProgram(int argc, char** argv, const char* programName,
                     const std::function<std::unique_ptr<QWidget>()>& createMainWindow);

}  // namespace dbfui
