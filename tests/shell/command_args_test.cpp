/*
 * Checks the command_arg_* readers against calls built from JSON text: every error names the
 * argument and the command ahead of the reader's own message, and accepted values come back as
 * given. call_with builds a bridge::Call from a name and JSON, and take_error picks the reader by
 * Kind, so one table of cases covers text, boolean and list arguments.
 */
#include "shell/command_args.h"

#include <gtest/gtest.h>

namespace kolva::shell {
namespace {

bridge::Call call_with(std::string name, const char* args) {
  bridge::Call call;
  call.name = std::move(name);
  call.args = JsonValue::parse(args);
  return call;
}

enum class Kind { text, boolean, list };

// Any kind other than text or boolean goes to the list reader, and .error() is read without a
// check, so each case must be one the chosen reader rejects.
ErrorText take_error(const bridge::Call& call, const char* argument, Kind kind) {
  switch (kind) {
    case Kind::text:
      return command_arg_text(call, argument).error();
    case Kind::boolean:
      return command_arg_bool(call, argument).error();
    default:
      return command_arg_json_list(call, argument).error();
  }
}

TEST(CommandArgs, ArgumentErrorsNameTheArgumentAndTheCommand) {
  struct Case {
    const char* name;
    const char* command;
    const char* args;
    const char* argument;
    Kind kind;
    const char* error;
  } cases[] = {
      {"missing text", "clear_pending", "{}", "requestId", Kind::text,
       "invalid args `requestId` for command `clear_pending`: command clear_pending missing "
       "required key requestId"},
      {"bool given as 1", "set_expanded", R"({"hud": 1})", "hud", Kind::boolean,
       "invalid args `hud` for command `set_expanded`: invalid type: integer `1`, expected a "
       "boolean"},
      {"bool given as text", "set_expanded", R"({"hud": "true"})", "hud", Kind::boolean,
       "invalid args `hud` for command `set_expanded`: invalid type: string \"true\", expected a "
       "boolean"},
      {"text given as null", "hosted_chat", R"({"gameId": null})", "gameId", Kind::text,
       "invalid args `gameId` for command `hosted_chat`: invalid type: null, expected a string"},
      {"list given as object", "byok_chat", R"({"history": {}})", "history", Kind::list,
       "invalid args `history` for command `byok_chat`: invalid type: map, expected a sequence"},
  };
  for (const auto& c : cases) {
    // All cases share one expectation, so the trace labels a failure with the case's name.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(take_error(call_with(c.command, c.args), c.argument, c.kind).text(), c.error);
  }
}

TEST(CommandArgs, AcceptedValues) {
  bridge::Call call =
      call_with("x", R"({"t": "", "b": false, "l": [1, "a", null], "o": null, "s": "v"})");
  EXPECT_EQ(*command_arg_text(call, "t"), "");
  EXPECT_EQ(*command_arg_bool(call, "b"), false);
  EXPECT_EQ(command_arg_json_list(call, "l")->size(), 3u);
  // A null value and an absent key both read as no text, while a value of the wrong type, the
  // boolean at "b", is still an error.
  EXPECT_EQ(*command_arg_optional_text(call, "o"), std::nullopt);
  EXPECT_EQ(*command_arg_optional_text(call, "absent"), std::nullopt);
  EXPECT_EQ(*command_arg_optional_text(call, "s"), std::optional<std::string>("v"));
  EXPECT_EQ(command_arg_optional_text(call, "b").error().text(),
            "invalid args `b` for command `x`: invalid type: boolean `false`, expected a string");
}

}  // namespace
}  // namespace kolva::shell
