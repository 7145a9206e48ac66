/*
 * Tests mcp_request, which sends one JSON-RPC POST to the configured base plus /mcp, against an
 * in-process HTTP fake whose replies echo the id the request generated. The cases check the
 * headers and body, a new client and id for every call, the error text for each status, transport,
 * stream, encoding and id fault, the 1,000,000-byte reply bound however the body is chunked, and
 * that a failed client build sends nothing.
 */
#include "agent/mcp_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/mcp_response.h"
#include "fakes/in_process_http.h"
#include "fakes/same_result.h"

namespace kolva::agent {
namespace {

using fakes::FakeHttpReply;
using fakes::InProcessHttp;

store::Config mcp_config() {
  store::Config config;
  config.base = "https://api.example.test";
  config.mode = "byok";
  config.mcpKey = "qv_mcp_secret";
  return config;
}

// The id of the request the fake received, so that replies can answer it.
std::string id_of(const platform::HttpRequestSpec& request) {
  // Reads the id as a string; the replies below depend on the request carrying one.
  return (*json_parse(*request.body))["id"].get<std::string>();
}

std::string answer_text(const std::string& id, const std::string& result) {
  return R"({"jsonrpc":"2.0","id":")" + id + R"(","result":)" + result + "}";
}

// A matching reply padded with trailing spaces to exactly `size` bytes, cut into `pieces`.
FakeHttpReply padded_reply(const std::string& id, std::size_t size, std::size_t pieces) {
  std::string text = answer_text(id, "{}");
  text.resize(size, ' ');
  FakeHttpReply reply;
  // Ceiling division: 1,000,000 in 7 pieces gives steps of 142,858, six full chunks and a last one
  // of 142,852. 1,000,001 in 3 gives 333,334, 333,334 and 333,333.
  std::size_t step = (size + pieces - 1) / pieces;
  for (std::size_t at = 0; at < size; at += step) reply.chunks.push_back(text.substr(at, step));
  return reply;
}

TEST(McpRequest, SendsOneJsonRpcPostWithTheFourHeaders) {
  InProcessHttp http([](const platform::HttpRequestSpec& request) {
    return FakeHttpReply{200, {answer_text(id_of(request), R"({"tools":[]})")}};
  });
  auto result = mcp_request({http}, "tools/list", JsonValue::object(), mcp_config());
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(*result, JsonValue({{"tools", JsonValue::array()}}));

  ASSERT_EQ(http.requests.size(), 1u);
  const auto& sent = http.requests[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.url, "https://api.example.test/mcp");
  std::vector<std::pair<std::string, std::string>> headers;
  for (const auto& header : sent.headers) headers.emplace_back(header.name, header.value);
  EXPECT_EQ(headers, (std::vector<std::pair<std::string, std::string>>{
                         {"Authorization", "Bearer qv_mcp_secret"},
                         {"Accept", "application/json, text/event-stream"},
                         {"MCP-Protocol-Version", "2025-03-26"},
                         {"Content-Type", "application/json"}}));
  const std::string id = id_of(sent);
  // The body members appear in alphabetical order, and params is passed through as given.
  EXPECT_EQ(*sent.body,
            R"({"id":")" + id + R"(","jsonrpc":"2.0","method":"tools/list","params":{}})");
  // The id has the text form of a version 4 UUID: 36 characters, 4 at index 14, lowercase hex and
  // hyphens.
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos);
}

TEST(McpRequest, EveryCallHasItsOwnClientAndIdentifier) {
  InProcessHttp http([](const platform::HttpRequestSpec& request) {
    return FakeHttpReply{200, {answer_text(id_of(request), "null")}};
  });
  for (int i = 0; i < 2; ++i) {
    auto result = mcp_request({http}, "initialize", JsonValue::object(), mcp_config());
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_TRUE(result->is_null());
  }
  // Each call builds its own client from the environment and generates a fresh id.
  EXPECT_EQ(http.builds, 2);
  ASSERT_EQ(http.requests.size(), 2u);
  EXPECT_NE(id_of(http.requests[0]), id_of(http.requests[1]));
}

TEST(McpRequest, FailsWithTheTextOfEachFault) {
  using Reply = std::function<FakeHttpReply(const std::string& id)>;
  struct Case {
    const char* name;
    Reply reply;
    Result<JsonValue> expected;
  } cases[] = {
      {"401",
       [](auto&) {
         // A failure status gives the status text even when the response has a body.
         return FakeHttpReply{401, {"no"}};
       },
       ErrorText("Server returned HTTP 401. Check connection, permissions and balance.")},
      {"429",
       [](auto&) {
         return FakeHttpReply{429, {}};
       },
       ErrorText("Server returned HTTP 429. Check connection, permissions and balance.")},
      {"connection refused",
       [](auto&) {
         FakeHttpReply reply;
         reply.send_fails = true;
         return reply;
       },
       ErrorText(net::kConnectionFailed)},
      {"body breaks",
       [](auto& id) {
         // The full JSON arrives before the break, yet the result is still kMcpInterrupted, so a
         // broken body is never parsed.
         return FakeHttpReply{200, {answer_text(id, "1")}, true};
       },
       ErrorText(kMcpInterrupted)},
      {"not UTF-8",
       [](auto& id) {
         return FakeHttpReply{200, {answer_text(id, "\"\xC3\"")}};
       },
       ErrorText(kInvalidMcpEncoding)},
      {"UTF-8 split across chunks",
       [](auto& id) {
         auto text = answer_text(id, "\"\xC3\xA9\"");
         // The cut falls right after the lead byte, so the chunks split one character. Success
         // shows that encoding is checked on the joined body, not per chunk.
         auto cut = text.find('\xC3') + 1;
         return FakeHttpReply{200, {text.substr(0, cut), text.substr(cut)}};
       },
       JsonValue("\xC3\xA9")},
      {"event stream",
       [](auto& id) {
         // A data: line is accepted as an event-stream reply and its JSON is used.
         return FakeHttpReply{200, {"data: " + answer_text(id, "2")}};
       },
       JsonValue(2)},
      {"reply for another id",
       [](auto&) {
         // A reply to a different id counts as no result, the same as an empty body.
         return FakeHttpReply{200, {answer_text("x", "2")}};
       },
       ErrorText(kMissingMcpResult)},
      {"empty body",
       [](auto&) {
         return FakeHttpReply{200, {}};
       },
       ErrorText(kMissingMcpResult)},
      {"exactly 1,000,000 bytes in one piece",
       [](auto& id) { return padded_reply(id, 1'000'000, 1); }, JsonValue::object()},
      {"exactly 1,000,000 bytes in 7 pieces",
       [](auto& id) { return padded_reply(id, 1'000'000, 7); }, JsonValue::object()},
      {"1,000,001 bytes in one piece", [](auto& id) { return padded_reply(id, 1'000'001, 1); },
       ErrorText(kMcpTooLarge)},
      {"1,000,001 bytes in 3 pieces", [](auto& id) { return padded_reply(id, 1'000'001, 3); },
       ErrorText(kMcpTooLarge)},
      {"1,000,001 bytes with a last piece of one byte",
       [](auto& id) {
         auto reply = padded_reply(id, 1'000'000, 1);
         reply.chunks.push_back(" ");
         return reply;
       },
       ErrorText(kMcpTooLarge)},
      {"too large before the body breaks",
       [](auto& id) {
         // Both faults occur, and the size error is the one reported.
         auto reply = padded_reply(id, 1'000'001, 1);
         reply.body_breaks = true;
         return reply;
       },
       ErrorText(kMcpTooLarge)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InProcessHttp http(
        [&](const platform::HttpRequestSpec& request) { return c.reply(id_of(request)); });
    auto got = mcp_request({http}, "tools/call", JsonValue::object(), mcp_config());
    EXPECT_TRUE(fakes::same_result(got, c.expected));
  }
}

// When the client cannot be built, the call fails with kCouldNotCreateClient and no request is
// recorded.
TEST(McpRequest, NoClientMeansNothingSent) {
  InProcessHttp http([](const platform::HttpRequestSpec&) { return FakeHttpReply{}; });
  http.build_fails = true;
  auto got = mcp_request({http}, "initialize", JsonValue::object(), mcp_config());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), net::kCouldNotCreateClient);
  EXPECT_TRUE(http.requests.empty());
}

}  // namespace
}  // namespace kolva::agent
