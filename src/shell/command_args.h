#pragma once
// Taking a command's arguments from the page's arguments object, one by one. The first missing
// or unusable argument ends the call with the shell's argument error:
//   "invalid args `NAME` for command `COMMAND`: " + reason

#include <optional>
#include <string>
#include <string_view>

#include "bridge/call.h"
#include "common/json.h"
#include "common/result.h"

namespace kolva::shell {

// "invalid args `argument` for command `command`: " + reason.
ErrorText argument_error(std::string_view command, std::string_view argument,
                         std::string_view reason);

// A JSON string, which may be empty.
Result<std::string> command_arg_text(const bridge::Call& call, std::string_view argument);

// A JSON string; a missing key or null gives none.
Result<std::optional<std::string>> command_arg_optional_text(const bridge::Call& call,
                                                             std::string_view argument);

// The JSON value true or false, nothing else.
Result<bool> command_arg_bool(const bridge::Call& call, std::string_view argument);

// A JSON array whose elements may be anything.
Result<JsonValue> command_arg_json_list(const bridge::Call& call, std::string_view argument);

// Any JSON value present under the key.
Result<JsonValue> command_arg_value(const bridge::Call& call, std::string_view argument);

// The page's channel object, opened through the shell.
Result<bridge::EventChannel> command_arg_channel(const bridge::Call& call,
                                                 std::string_view argument);

}  // namespace kolva::shell
