/*
 * Carries out the six synchronous commands against the credential store, the call's arguments and
 * its window. Connection-related commands reload the saved connection on each call;
 * pending-request commands also read the stored recovery question. Each command checks its
 * arguments before touching the store. Commands with nothing to report answer the shared JSON
 * null.
 */
#include "shell/sync_commands.h"

#include "shell/command_args.h"
#include "shell/window_layout.h"
#include "store/connection_store.h"
#include "store/mode_rules.h"
#include "store/origin_rule.h"
#include "store/recovery_store.h"

namespace kolva::shell {

namespace {

// The answer of every command that succeeds without a value.
const JsonValue kNull = nullptr;

// The stored question matches when it was sent with this token and carries this request id.
bool pending_matches(const store::PendingRequest& pending, const store::Config& config,
                     const std::string& request_id) {
  // A question stored while another token was connected never matches, so a new connection cannot
  // clear it by id alone.
  if (pending.token != config.token || !pending.request.is_object()) return false;
  auto id = pending.request.find("requestId");
  return id != pending.request.end() && id->is_string() &&
         id->get_ref<const std::string&>() == request_id;
}

}  // namespace

Result<JsonValue> settings(platform::CredentialStore& credentials) {
  // Any load failure, even an unavailable store, is reported as not connected rather than as an
  // error.
  auto config = store::load_connection(credentials);
  JsonValue summary = JsonValue::object();
  if (!config) {
    summary["connected"] = false;
    return summary;
  }
  // Only these five fields are sent; the token and both keys never reach the page.
  summary["base"] = config->base;
  summary["connected"] = true;
  summary["dashboard"] = config->dashboard;
  summary["mode"] = config->mode;
  summary["model"] = config->model;
  return summary;
}

Result<JsonValue> disconnect(platform::CredentialStore& credentials) {
  auto entry = store::connection_entry(credentials);
  if (!entry) return entry.error();
  auto deleted = platform::credential_delete(*entry);
  // Any other deletion outcome, or a failed call, is the same error.
  if (!deleted || *deleted != platform::CredentialDeletion::removed) {
    return ErrorText("Could not remove credentials");
  }
  return kNull;
}

Result<JsonValue> set_expanded(const bridge::Call& call) {
  WindowModes modes;
  for (auto [name, flag] :
       {std::pair{"expanded", &modes.expanded}, std::pair{"pair", &modes.pair},
        std::pair{"hud", &modes.hud}, std::pair{"preferences", &modes.preferences}}) {
    // Read in the order listed; the first missing or non-boolean argument is the answer, before
    // the window is looked at.
    auto value = command_arg_bool(call, name);
    if (!value) return value.error();
    *flag = *value;
  }
  if (call.window == nullptr) return ErrorText("Could not position Quorvantis");
  auto laid_out = apply_window_layout(*call.window, modes);
  if (!laid_out) return laid_out.error();
  return kNull;
}

Result<JsonValue> pending_request(platform::CredentialStore& credentials) {
  auto config = store::load_connection(credentials);
  if (!config) return config.error();
  auto pending = store::load_pending_request(credentials);
  if (!pending) return pending.error();
  // No stored question, or one stored under another token, is an empty answer rather than an
  // error.
  if (!pending->has_value() || (*pending)->token != config->token) return kNull;
  return (*pending)->request;
}

Result<JsonValue> clear_pending(platform::CredentialStore& credentials, const bridge::Call& call) {
  auto request_id = command_arg_text(call, "requestId");
  if (!request_id) return request_id.error();
  auto config = store::load_connection(credentials);
  if (!config) return config.error();
  auto pending = store::load_pending_request(credentials);
  if (!pending) return pending.error();
  // Nothing stored counts as already cleared, so a repeated call succeeds.
  if (!pending->has_value()) return kNull;
  if (!pending_matches(**pending, *config, *request_id)) {
    return ErrorText("Recovery request does not match");
  }
  if (auto cleared = store::clear_pending_request(credentials); !cleared) return cleared.error();
  return kNull;
}

Result<JsonValue> save_connection(platform::CredentialStore& credentials,
                                  const config::Settings& settings, const bridge::Call& call) {
  auto argument = command_arg_value(call, "connection");
  if (!argument) return argument.error();
  // The page may send the record as a JSON object or as a seven-element array in field order.
  auto config = argument->is_array() ? store::config_from_json_array(*argument)
                                     : store::config_from_json_map(*argument);
  if (!config) return argument_error(call.name, "connection", config.error().text());
  // Both origins are replaced by their trimmed forms before the mode rules and the store see them.
  auto base = store::validate_origin(config->base);
  if (!base) return base.error();
  config->base = *base;
  auto dashboard = store::validate_origin(config->dashboard);
  if (!dashboard) return dashboard.error();
  config->dashboard = *dashboard;
  // The mode rules may empty fields the mode does not use; saving comes last, so any earlier
  // failure leaves the stored record as it was.
  auto accepted = store::apply_mode_rules(settings, *config);
  if (!accepted) return accepted.error();
  auto stored = store::store_connection(credentials, *config);
  if (!stored) return stored.error();
  return kNull;
}

}  // namespace kolva::shell
