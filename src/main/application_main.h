#pragma once
// The program's main routine: configures the shell with the program's three hooks, has the
// application context built on the start-up thread, builds the shell and hands it the main
// thread. Never returns; the process ends with the shell (0) or with status 101.

namespace kolva::main {

[[noreturn]] void application_main();

}  // namespace kolva::main
