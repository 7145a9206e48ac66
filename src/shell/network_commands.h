#pragma once
// The bodies of the six network commands as tasks: each takes its arguments from the call by the
// same rules as the synchronous commands and answers the call when it ends.

#include "bridge/call.h"
#include "shell/services.h"

namespace kolva::shell {

using NetworkCommand = void (*)(bridge::Call& call, const Services& services);

void run_check_updates(bridge::Call& call, const Services& services);
void run_begin_login(bridge::Call& call, const Services& services);
void run_poll_login(bridge::Call& call, const Services& services);
void run_games(bridge::Call& call, const Services& services);
void run_hosted_chat(bridge::Call& call, const Services& services);
void run_byok_chat(bridge::Call& call, const Services& services);

}  // namespace kolva::shell
