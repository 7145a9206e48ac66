#include "net/hosted_chat.h"

#include <string_view>
#include <utility>

#include "common/utf8.h"
#include "net/stream_reader.h"
#include "store/connection_store.h"
#include "store/recovery_records.h"
#include "store/recovery_store.h"

namespace kolva::net {

namespace {

bool is_id_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// 1 to 100 bytes, each an ASCII letter, an ASCII digit, "-" or "_". Every byte of a multi-byte
// character falls outside that set, so checking bytes checks the decoded characters too.
bool is_valid_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdBytes) return false;
  for (char c : id) {
    if (!is_id_character(c)) return false;
  }
  return true;
}

Result<void> check_arguments(const std::string& game_id, const std::string& question,
                             const std::string& request_id) {
  if (!is_valid_id(game_id)) return ErrorText(kInvalidChatRequest);
  if (!is_valid_id(request_id)) return ErrorText(kInvalidChatRequest);
  if (request_id.size() < kMinRequestIdBytes) return ErrorText(kInvalidChatRequest);
  if (text_trim(question).empty()) return ErrorText(kInvalidChatRequest);
  if (question.size() > kMaxHostedQuestionBytes) return ErrorText(kInvalidChatRequest);
  return ok();
}

Result<HttpResponse> send_question(const HttpEnvironment& environment, const store::Config& config,
                                   const JsonValue& request) {
  auto client = make_http_client(environment);
  if (!client) return client.error();

  const std::string& game_id = request["gameId"].get_ref<const std::string&>();
  auto http = http_request(std::move(*client), "POST",
                           config.base + "/api/v1/desktop/games/" + game_id + "/agent/chat");
  http_bearer_auth(http, config.token);
  http_header(http, kRequestIdHeader, request["requestId"].get<std::string>());
  const JsonValue body = {{"conversationId", request["conversationId"]},
                          {"question", request["question"]}};
  // The body holds texts that arrived as JSON, so it can always be written.
  if (auto written = http_json_body(http, body); !written) return ErrorText(kInvalidChatRequest);
  return send_checked(std::move(http));
}

}  // namespace

JsonValue hosted_chat_request(const std::string& game_id, const std::string& question,
                              const std::optional<std::string>& conversation_id,
                              const std::string& request_id) {
  JsonValue request = JsonValue::object();
  request["conversationId"] = conversation_id ? JsonValue(*conversation_id) : JsonValue(nullptr);
  request["gameId"] = game_id;
  request["question"] = question;
  request["requestId"] = request_id;
  return request;
}

Result<void> read_answer_stream(platform::HttpResponse& response, bridge::EventChannel& events) {
  StreamReader reader(events);
  for (;;) {
    auto chunk = http_body_next_chunk(response);
    if (!chunk) return ErrorText(kStreamInterrupted);
    if (!*chunk) return reader.finish();
    if (auto taken = reader.take_chunk(**chunk); !taken) return taken;
  }
}

Result<JsonValue> hosted_chat(const HttpEnvironment& http, platform::CredentialStore& credentials,
                              const std::string& game_id, const std::string& question,
                              const std::optional<std::string>& conversation_id,
                              const std::string& request_id, bridge::EventChannel& events) {
  if (auto checked = check_arguments(game_id, question, request_id); !checked) {
    return checked.error();
  }

  auto config = store::load_connection(credentials);
  if (!config) return config.error();
  if (config->mode == "byok") return ErrorText(kChooseHostedConnection);

  store::PendingRequest record{config->token,
                               hosted_chat_request(game_id, question, conversation_id, request_id)};
  // A request the store could not give back (a very long conversationId) could be sent but
  // never recovered, so it is refused before anything is stored or sent.
  if (!store::check_recoverable(record)) return ErrorText(kInvalidChatRequest);

  auto stored = store::load_pending_request(credentials);
  if (!stored) return stored.error();
  // The same request again is a recovery: it is stored again and resent. A request of another
  // token is replaced without a word.
  if (*stored && (*stored)->token == config->token && (*stored)->request != record.request) {
    return ErrorText(kUnfinishedRequestStored);
  }

  if (auto saved = store::save_pending_request(credentials, record); !saved) {
    return saved.error();
  }

  auto response = send_question(http, *config, record.request);
  if (!response) return response.error();
  if (auto read = read_answer_stream(**response, events); !read) return read.error();
  return JsonValue(nullptr);
}

}  // namespace kolva::net
