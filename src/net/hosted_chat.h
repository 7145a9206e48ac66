#pragma once
// The hosted analyst's paid question: checked, refused while a different unfinished question of
// the same token is stored, stored for recovery before anything leaves the machine, sent, and
// its streamed answer forwarded event by event to the page's channel.

#include <cstddef>
#include <optional>
#include <string>

#include "bridge/call.h"
#include "common/json.h"
#include "common/result.h"
#include "net/http.h"
#include "platform/credential_store.h"
#include "platform/http_transport.h"

namespace kolva::net {

inline constexpr std::size_t kMaxIdBytes = 100;
inline constexpr std::size_t kMinRequestIdBytes = 16;
inline constexpr std::size_t kMaxHostedQuestionBytes = 20'000;

inline constexpr const char* kInvalidChatRequest = "Invalid chat request";
inline constexpr const char* kChooseHostedConnection = "Choose a hosted connection";
inline constexpr const char* kUnfinishedRequestStored =
    "Recover or explicitly dismiss the unfinished request before asking a new question";

inline constexpr const char* kRequestIdHeader = "X-Quorvantis-Request-Id";

// The HostedChatRequest: conversationId (text or null), gameId, question (untrimmed) and
// requestId.
JsonValue hosted_chat_request(const std::string& game_id, const std::string& question,
                              const std::optional<std::string>& conversation_id,
                              const std::string& request_id);

// Reads the response body chunk by chunk through a StreamReader until the end of the body, the
// first failure of the body, or the first failure of a line.
Result<void> read_answer_stream(platform::HttpResponse& response, bridge::EventChannel& events);

// The command, with its arguments already taken: null once the answer has ended after a done
// event, otherwise the first failure's text unchanged. `credentials` holds the saved connection
// and the recovery store. Once the request is stored, every failure leaves it stored.
Result<JsonValue> hosted_chat(const HttpEnvironment& http, platform::CredentialStore& credentials,
                              const std::string& game_id, const std::string& question,
                              const std::optional<std::string>& conversation_id,
                              const std::string& request_id, bridge::EventChannel& events);

}  // namespace kolva::net
