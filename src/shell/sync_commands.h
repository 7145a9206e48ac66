#pragma once
// The nine commands that run to the end on the UI thread. Each takes its arguments from the
// call, in order, and gives the answer or one ErrorText.

#include "bridge/call.h"
#include "common/json.h"
#include "common/result.h"
#include "shell/services.h"

namespace kolva::commands {

Result<JsonValue> settings(const Services& services);
Result<JsonValue> disconnect(const Services& services);
Result<JsonValue> set_expanded(const Call& call);
Result<JsonValue> open_website(const Services& services);
Result<JsonValue> open_downloads(const Services& services);
Result<JsonValue> open_dashboard(const Services& services);
Result<JsonValue> pending_request(const Services& services);
Result<JsonValue> clear_pending(const Services& services, const Call& call);
Result<JsonValue> save_connection(const Services& services, const Call& call);

}  // namespace kolva::commands
