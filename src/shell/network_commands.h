#pragma once
// The bodies of the six network commands as tasks: each takes its arguments from the call by the
// same rules as the synchronous commands and answers the call when it ends.

#include "bridge/call.h"
#include "shell/services.h"

namespace kolva::commands {

using NetworkCommand = void (*)(Call& call, const Services& services);

void run_check_updates(Call& call, const Services& services);
void run_begin_login(Call& call, const Services& services);
void run_poll_login(Call& call, const Services& services);
void run_games(Call& call, const Services& services);
void run_hosted_chat(Call& call, const Services& services);
void run_byok_chat(Call& call, const Services& services);

}  // namespace kolva::commands
