#pragma once
// The start-up of this system, shared by the program and the figures that measure it: the
// embedded front end, the context built with the desktop's icon on a POSIX start-up thread, and
// the GTK shell, with failures written to standard error.

#include "platform/web_view_shell.h"

namespace kolva::main {

// Starts the shell with `builder`'s hooks exactly as the program does. Gives the exit status of a
// failed step; after a successful build the shell's run ends the process.
int start_on_this_system(platform::ShellBuilder builder);

}  // namespace kolva::main
