#pragma once
// Runs one call through the dispatcher as the page would make it and waits for its answer, also
// from a command that runs as a task. Channel arguments open a channel that records its
// messages.

#include <chrono>
#include <string>

#include "shell/services.h"

namespace kolva::fakes {

// The answer's value as compact JSON, "error: " + the text of a failure, "not taken" for a name
// the dispatcher does not know, or "no answer" when none came within `timeout` (it then waits on
// for the answer, so that no task outlives the services it was given).
std::string invoke_and_wait(const shell::Services& services, const std::string& name,
                            const std::string& args, std::chrono::milliseconds timeout);

}  // namespace kolva::fakes
