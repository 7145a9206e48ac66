#pragma once
// The bring-your-own-key agent loop: the user's own model, reached through the model provider's
// Messages API, answers the question grounded in the service's read-only tools (over MCP). One
// question costs at most six model requests and twelve tool calls; the page gets a `tool_start`
// event before each tool call.

#include <cstddef>
#include <string>
#include <string_view>

#include "bridge/call.h"
#include "common/json.h"
#include "common/result.h"
#include "net/http.h"
#include "platform/credential_store.h"

namespace kolva::agent {

inline constexpr std::size_t kMaxQuestionBytes = 20'000;
inline constexpr std::size_t kMaxHistoryMessages = 12;
inline constexpr std::size_t kMaxHistoryContentBytes = 30'000;
inline constexpr int kMaxModelRequests = 6;
inline constexpr int kMaxToolCalls = 12;
inline constexpr std::size_t kMaxToolOutputBytes = 100'000;

inline constexpr const char* kInvalidByokRequest = "Invalid BYOK request";
inline constexpr const char* kInvalidToolList = "Invalid tool list";
inline constexpr const char* kInvalidHistory = "Invalid conversation history";
inline constexpr const char* kSixStepLimit =
    "Reached the six-step limit. Narrow your question before starting another paid request.";
inline constexpr const char* kInvalidProviderResponse = "Invalid provider response";
inline constexpr const char* kMissingProviderContent = "Missing provider content";
inline constexpr const char* kTwelveCallLimit = "Reached the 12-call MCP limit for this question";
inline constexpr const char* kInvalidToolName = "Invalid tool name";
inline constexpr const char* kUnavailableTool = "The model requested an unavailable tool";
inline constexpr const char* kToolOutputTooLarge = "Tool output too large; narrow your question";
inline constexpr const char* kProviderStopped = "Provider stopped before completing the answer";

// The final answer text, or the failure text of the first step that failed. `credentials` holds
// the saved connection; `provider_api_url` is the provider's API origin, to which "/v1/messages"
// is appended; `history` is the page's list of earlier messages (a JSON array).
Result<std::string> run_byok_agent(const net::HttpEnvironment& http,
                                   platform::CredentialStore& credentials,
                                   std::string_view provider_api_url, std::string_view question,
                                   const JsonValue& history, bridge::EventChannel& events);

// The command: the answer as a JSON string, or the failure text unchanged.
Result<JsonValue> byok_chat(const net::HttpEnvironment& http,
                            platform::CredentialStore& credentials,
                            std::string_view provider_api_url, const std::string& question,
                            const JsonValue& history, bridge::EventChannel& events);

}  // namespace kolva::agent
