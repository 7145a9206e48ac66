#pragma once
// The command dispatcher: the one way the page reaches the fifteen application commands.

#include "bridge/call.h"
#include "shell/services.h"

namespace kolva::shell {

// Takes the call when its name is one of the fifteen commands (byte for byte) and answers it:
// a synchronous command at once on the calling thread, a network command from a task of its
// own, which starts at once and which nothing waits for, and a command that opens a page in the
// browser from such a task once the calling thread has found the page's address. False, with the
// call untouched, for any other name; the shell then answers "Command NAME not found".
bool handle_invoke(bridge::Call& call, const Services& services);

}  // namespace kolva::shell
