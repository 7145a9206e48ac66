#pragma once
// The six commands that run to the end on the UI thread. Each takes its arguments from the
// call, in order, and the few services it uses, and gives the answer or one ErrorText.

#include "bridge/call.h"
#include "common/json.h"
#include "common/result.h"
#include "config/settings.h"
#include "platform/credential_store.h"

namespace kolva::shell {

Result<JsonValue> settings(platform::CredentialStore& credentials);
Result<JsonValue> disconnect(platform::CredentialStore& credentials);
Result<JsonValue> set_expanded(const bridge::Call& call);
Result<JsonValue> pending_request(platform::CredentialStore& credentials);
Result<JsonValue> clear_pending(platform::CredentialStore& credentials, const bridge::Call& call);
Result<JsonValue> save_connection(platform::CredentialStore& credentials,
                                  const config::Settings& settings, const bridge::Call& call);

}  // namespace kolva::shell
