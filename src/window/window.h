// The desktop application: one GTK window showing the embedded front end, and the
// bridge that carries the page's calls to the register's commands.
#pragma once
#include <span>

#include "shell/config.h"

namespace wk::window {

// Starts the register around the given front end and runs until its window closes,
// then ends the process: exit code 0 after the window was closed, 101 when the start
// failed (after a line on standard error). A damaged database is no such failure: the
// window stays, and its page offers the restore.
[[noreturn]] void RunWindowApp(std::span<const shell::Asset> assets);

}  // namespace wk::window
