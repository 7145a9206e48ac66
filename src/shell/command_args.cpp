/*
 * Reads named values from the call's JSON arguments object, one helper per expected type.
 * find_argument is the shared lookup: when args is not an object, every key counts as missing.
 * Each type mismatch becomes argument_error text naming the command and the argument.
 */
#include "shell/command_args.h"

namespace kolva::shell {

namespace {

// The argument's value, or the missing-key error.
Result<const JsonValue*> find_argument(const bridge::Call& call, std::string_view argument) {
  if (call.args.is_object()) {
    auto found = call.args.find(std::string(argument));
    if (found != call.args.end()) return &*found;
  }
  // Example: "invalid args `question` for command `byok_chat`: command byok_chat missing required
  // key question".
  return argument_error(call.name, argument,
                        "command " + call.name + " missing required key " + std::string(argument));
}

ErrorText wrong_type(const bridge::Call& call, std::string_view argument, const JsonValue& value,
                     std::string_view expected) {
  return argument_error(call.name, argument, invalid_type_message(value, expected));
}

}  // namespace

ErrorText argument_error(std::string_view command, std::string_view argument,
                         std::string_view reason) {
  return ErrorText("invalid args `" + std::string(argument) + "` for command `" +
                   std::string(command) + "`: " + std::string(reason));
}

Result<std::string> command_arg_text(const bridge::Call& call, std::string_view argument) {
  auto value = find_argument(call, argument);
  if (!value) return value.error();
  if (!(*value)->is_string()) return wrong_type(call, argument, **value, "a string");
  return (*value)->get<std::string>();
}

Result<std::optional<std::string>> command_arg_optional_text(const bridge::Call& call,
                                                             std::string_view argument) {
  // A non-object, a missing key and null all give none; only a present non-string value is an
  // error.
  if (!call.args.is_object()) return std::optional<std::string>();
  auto found = call.args.find(std::string(argument));
  if (found == call.args.end() || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) return wrong_type(call, argument, *found, "a string");
  return std::optional<std::string>(found->get<std::string>());
}

Result<bool> command_arg_bool(const bridge::Call& call, std::string_view argument) {
  auto value = find_argument(call, argument);
  if (!value) return value.error();
  if (!(*value)->is_boolean()) return wrong_type(call, argument, **value, "a boolean");
  return (*value)->get<bool>();
}

Result<JsonValue> command_arg_json_list(const bridge::Call& call, std::string_view argument) {
  auto value = find_argument(call, argument);
  if (!value) return value.error();
  if (!(*value)->is_array()) return wrong_type(call, argument, **value, "a sequence");
  // Returns a copy of the array, so the caller's value does not depend on the call's arguments.
  return **value;
}

Result<JsonValue> command_arg_value(const bridge::Call& call, std::string_view argument) {
  auto value = find_argument(call, argument);
  if (!value) return value.error();
  return **value;
}

Result<bridge::EventChannel> command_arg_channel(const bridge::Call& call,
                                                 std::string_view argument) {
  auto value = find_argument(call, argument);
  if (!value) return value.error();
  // open_channel may be empty for some callers, and that is reported as an argument error, not
  // treated as a missing key.
  if (!call.open_channel) {
    return argument_error(call.name, argument, "this caller cannot open event channels");
  }
  auto sink = call.open_channel(**value);
  // The opener's own error text becomes the reason inside the argument error.
  if (!sink) return argument_error(call.name, argument, sink.error().text());
  return bridge::EventChannel(std::move(*sink));
}

}  // namespace kolva::shell
