/*
 * Checks the helpers that turn a conversation into provider requests and back: the request body,
 * the text joined from a reply's content blocks, the tool_result block built from an MCP tool
 * result, and the tool_start event for the page.
 */
#include "agent/model_messages.h"

#include <gtest/gtest.h>

namespace kolva::agent {
namespace {

JsonValue parsed(const char* text) {
  return *json_parse(text);
}

TEST(ModelRequestBody, IsCompactWithSortedKeysAndTheFixedPrompt) {
  // The prompt's length is pinned, so any edit to its text fails here until this number is updated
  // as well.
  EXPECT_EQ(kSystemPrompt.size(), 297u);
  auto body = model_request_body("claude-x", parsed(R"([{"role":"user","content":"hi"}])"),
                                 JsonValue::array());
  // Keys are written in byte order with no spaces, max_tokens is fixed at 2048, and the prompt is
  // embedded as a JSON string.
  EXPECT_EQ(*dump_compact(body), std::string(R"({"max_tokens":2048,"messages":[{"content":"hi",)") +
                                     R"("role":"user"}],"model":"claude-x","system":")" +
                                     std::string(kSystemPrompt) + R"(","tools":[]})");
}

TEST(CollectTextBlocks, JoinsTheTextBlocksWithLineFeeds) {
  struct Case {
    const char* name;
    const char* content;
    const char* text;
  } cases[] = {
      {"no blocks", "[]", ""},
      {"only tool use", R"([{"type":"tool_use","name":"run_sql","text":"no"}])", ""},
      {"one block", R"([{"type":"text","text":"a"}])", "a"},
      {"two blocks around a tool use",
       R"([{"type":"text","text":"a"},{"type":"tool_use"},{"type":"text","text":"b"}])", "a\nb"},
      {"empty texts still joined", R"([{"type":"text","text":""},{"type":"text","text":""}])",
       "\n"},
      {"odd blocks skipped",
       R"([{"type":"text","text":5},{"type":"text"},{"text":"x"},{"type":"TEXT","text":"y"},)"
       R"("z",null,{"type":"text","text":"ok"}])",
       "ok"},
  };
  // Only blocks whose type is exactly "text" and whose text is a string count. They are joined
  // with one line feed between them, so two empty texts give "\n" and no blocks give "".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reply_text(parsed(c.content)), c.text);
  }
}

TEST(ToolResultBlock, MarksErrorsOnlyForIsErrorTrue) {
  struct Case {
    const char* name;
    const char* tool_use;
    const char* mcp_result;
    const char* block;
  } cases[] = {
      {"isError true", R"({"type":"tool_use","id":"t1"})", R"({"isError":true})",
       R"({"content":"out","is_error":true,"tool_use_id":"t1","type":"tool_result"})"},
      {"isError false", R"({"id":"t1"})", R"({"isError":false})",
       R"({"content":"out","is_error":false,"tool_use_id":"t1","type":"tool_result"})"},
      {"isError as a text", R"({"id":"t1"})", R"({"isError":"true"})",
       R"({"content":"out","is_error":false,"tool_use_id":"t1","type":"tool_result"})"},
      {"isError as a number", R"({"id":"t1"})", R"({"isError":1})",
       R"({"content":"out","is_error":false,"tool_use_id":"t1","type":"tool_result"})"},
      {"isError absent", R"({"id":"t1"})", R"({"content":[]})",
       R"({"content":"out","is_error":false,"tool_use_id":"t1","type":"tool_result"})"},
      {"result no object", R"({"id":"t1"})", "[true]",
       R"({"content":"out","is_error":false,"tool_use_id":"t1","type":"tool_result"})"},
      {"id absent", R"({"type":"tool_use"})", "null",
       R"({"content":"out","is_error":false,"tool_use_id":null,"type":"tool_result"})"},
      {"id of another kind copied", R"({"id":[1]})", "{}",
       R"({"content":"out","is_error":false,"tool_use_id":[1],"type":"tool_result"})"},
  };
  // is_error is true only when isError is the boolean true. The tool_use id is copied whatever its
  // kind, or null when absent, and the last argument becomes the content.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tool_result_block(parsed(c.tool_use), parsed(c.mcp_result), "out"), parsed(c.block));
  }
}

TEST(ToolStartEvent, HoldsExactlyNameAndType) {
  EXPECT_EQ(*dump_compact(tool_start_event("run_sql")),
            R"({"name":"run_sql","type":"tool_start"})");
}

}  // namespace
}  // namespace kolva::agent
