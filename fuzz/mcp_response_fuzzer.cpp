// Feeds arbitrary bytes, as the whole reply to one MCP request, to parse_mcp_response and
// event_stream_messages. Beyond "no crash, no hang, no sanitizer report" it checks that a
// failure is one of the reader's three texts, that the event stream yields at most one message
// per line, and that a reply the reader accepts as an event stream holds the result in one of
// its messages.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "agent/mcp_response.h"
#include "common/json.h"
#include "common/utf8.h"
#include "fuzz_check.h"

namespace {

using kolva::fuzz::one_of;
using kolva::fuzz::require;

// The identifier the seeds answer; any other is as good for the reader.
constexpr std::string_view kRequestId = "7d5c3a8e-1f2b-4c6d-9e0a-b1c2d3e4f5a6";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  const auto result = kolva::agent::parse_mcp_response(reply, kRequestId);
  if (!result) {
    require(one_of(result.error().text(),
                   {kolva::agent::kInvalidMcpResponse, kolva::agent::kMcpRejected,
                    kolva::agent::kMissingMcpResult}),
            "one of the three failure texts");
  }

  const auto lines = static_cast<std::size_t>(std::count(reply.begin(), reply.end(), '\n')) + 1;
  std::size_t messages = 0;
  bool result_seen = false;
  auto stream = kolva::agent::event_stream_messages(reply);
  while (auto message = stream.next()) {
    ++messages;
    require(messages <= lines, "at most one message per line");
    if (result && message->is_object()) {
      const auto found = message->find("result");
      if (found != message->end() && *found == *result) result_seen = true;
    }
  }
  const bool single = kolva::text_trim_start(reply).starts_with('{');
  if (result && !single) require(result_seen, "the result comes from one of the messages");
  return 0;
}
