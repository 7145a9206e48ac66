/*
 * Answers one bring-your-own-key question by running the model in a loop over the service's MCP
 * tools. It sends the MCP initialize and tools/list requests and filters the tools to the allow
 * list. It builds the opening conversation from the page's history, then alternates model requests
 * and tool runs until the model ends its turn or a limit is reached. Each reply that stops for
 * tool use is appended as an assistant message, and its tool results follow as a user message. The
 * call counter lives in run_byok_agent and is passed by reference, so the call limit spans every
 * step of the question.
 */
#include "agent/byok_agent.h"

#include <utility>

#include "agent/mcp_client.h"
#include "agent/model_messages.h"
#include "agent/tool_allow_list.h"
#include "common/utf8.h"
#include "store/connection_store.h"

namespace kolva::agent {

namespace {

constexpr const char* kProviderApiVersion = "2023-06-01";

// The MCP initialize parameters: empty capabilities, the client's name and version, and the same
// protocol version that mcp_client sends as a header.
JsonValue initialize_params() {
  JsonValue params = JsonValue::object();
  params["capabilities"] = JsonValue::object();
  params["clientInfo"] = {{"name", "quorvantis-kolva"}, {"version", "0.1.0"}};
  params["protocolVersion"] = kMcpProtocolVersion;
  return params;
}

// True only when the key is present and holds a JSON string; callers check this before get_ref
// reads the value as a string.
bool is_text(const JsonValue& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_string();
}

// Opens the MCP exchange and gives the definitions of the allowed tools that the service lists.
Result<JsonValue> offered_tools(const net::HttpEnvironment& http, const store::Config& config) {
  // initialize must succeed before tools/list is sent; its result is discarded and only its
  // failure matters.
  if (auto initialized = mcp_request(http, "initialize", initialize_params(), config);
      !initialized) {
    return initialized.error();
  }
  auto listed = mcp_request(http, "tools/list", JsonValue::object(), config);
  if (!listed) return listed.error();
  // A reply that is not an object, or whose tools member is absent or not an array, gives the same
  // failure text.
  if (!listed->is_object()) return ErrorText(kInvalidToolList);
  auto tools = listed->find("tools");
  if (tools == listed->end() || !tools->is_array()) return ErrorText(kInvalidToolList);
  // Tools whose names are not on the allow list are dropped here, so the model never sees them and
  // is_offered later refuses any call to them.
  return allowed_tool_definitions(*tools);
}

// A message passes only with role "user" or "assistant" and string content within
// kMaxHistoryContentBytes; other members are not checked and stay in the message sent to the
// model.
bool valid_history_message(const JsonValue& message) {
  if (!message.is_object() || !is_text(message, "role") || !is_text(message, "content")) {
    return false;
  }
  const auto& role = message["role"].get_ref<const std::string&>();
  return (role == "user" || role == "assistant") &&
         message["content"].get_ref<const std::string&>().size() <= kMaxHistoryContentBytes;
}

// The last twelve history messages, checked oldest first and kept as the page sent them, then
// the question.
Result<JsonValue> opening_messages(const JsonValue& history, std::string_view question) {
  if (!history.is_array()) return ErrorText(kInvalidHistory);
  JsonValue messages = JsonValue::array();
  // With 15 history entries, first is 3 and entries 3 to 14 are kept; with 12 or fewer, first is 0
  // and all are kept. Entries before first are never validated.
  auto first = history.size() > kMaxHistoryMessages ? history.size() - kMaxHistoryMessages : 0;
  for (auto i = first; i < history.size(); ++i) {
    // One bad message among the kept ones fails the whole question rather than being skipped.
    if (!valid_history_message(history[i])) return ErrorText(kInvalidHistory);
    messages.push_back(history[i]);
  }
  messages.push_back(conversation_message("user", std::string(question)));
  return messages;
}

// One model request with the conversation as it stands; the reply read whole as JSON.
Result<JsonValue> ask_model(const net::HttpEnvironment& http, std::string_view provider_api_url,
                            const store::Config& config, const JsonValue& messages,
                            const JsonValue& tools) {
  auto client = net::make_http_client(http);
  if (!client) return client.error();
  auto request =
      net::http_request(std::move(*client), "POST", std::string(provider_api_url) + "/v1/messages");
  // The provider key goes in its own header, while MCP requests use bearer auth with a different
  // key.
  net::http_header(request, "x-api-key", config.providerKey);
  net::http_header(request, "anthropic-version", kProviderApiVersion);
  if (auto body = net::http_json_body(request, model_request_body(config.model, messages, tools));
      !body) {
    return body.error();
  }
  auto response = net::send_checked(std::move(request));
  if (!response) return response.error();
  auto reply = net::http_response_json(**response);
  // A body that is not JSON is reported with the provider failure text, not the parser's.
  if (!reply) return ErrorText(kInvalidProviderResponse);
  return std::move(*reply);
}

// Each offered definition has a name, because allowed_tool_definitions always writes one.
bool is_offered(const JsonValue& tools, const std::string& name) {
  for (const auto& tool : tools) {
    if (tool["name"] == name) return true;
  }
  return false;
}

// Runs the tools of one reply that stopped for tool use, in the order of its blocks, and gives
// their `tool_result` blocks. `calls` counts over the whole question.
Result<JsonValue> run_tools(const net::HttpEnvironment& http, const store::Config& config,
                            const JsonValue& content, const JsonValue& tools, int& calls,
                            bridge::EventChannel& events) {
  JsonValue results = JsonValue::array();
  for (const auto& block : content) {
    // Non-object blocks and blocks of other types, such as text, are skipped, so they neither
    // count toward the limit nor produce results.
    if (!block.is_object() || block.value("type", JsonValue()) != "tool_use") continue;
    // The counter rises before the name is checked. With 10 calls made in earlier steps and a
    // reply holding three tool_use blocks, the first two run and the third returns
    // kTwelveCallLimit.
    if (++calls > kMaxToolCalls) return ErrorText(kTwelveCallLimit);
    if (!is_text(block, "name")) return ErrorText(kInvalidToolName);
    const auto& name = block["name"].get_ref<const std::string&>();
    if (!is_offered(tools, name)) return ErrorText(kUnavailableTool);
    // The page hears of the tool before it runs, so a tool that then fails has still produced this
    // event.
    events.send(tool_start_event(name));
    JsonValue params = JsonValue::object();
    // A block with no input sends null arguments.
    params["arguments"] = block.value("input", JsonValue());
    params["name"] = name;
    auto result = mcp_request(http, "tools/call", params, config);
    if (!result) return result.error();
    // The compact JSON text of the whole result becomes the tool_result content; text over
    // kMaxToolOutputBytes fails the question instead of being cut.
    auto output = dump_compact(*result);
    if (!output) return output.error();
    if (output->size() > kMaxToolOutputBytes) return ErrorText(kToolOutputTooLarge);
    results.push_back(tool_result_block(block, *result, std::move(*output)));
  }
  return results;
}

}  // namespace

Result<std::string> run_byok_agent(const net::HttpEnvironment& http,
                                   platform::CredentialStore& credentials,
                                   std::string_view provider_api_url, std::string_view question,
                                   const JsonValue& history, bridge::EventChannel& events) {
  auto config = store::load_connection(credentials);
  if (!config) return config.error();
  // The connection must be in byok mode, and the question must be non-empty after trimming and
  // within kMaxQuestionBytes; all three checks give one failure text.
  if (config->mode != "byok" || text_trim(question).empty() ||
      question.size() > kMaxQuestionBytes) {
    return ErrorText(kInvalidByokRequest);
  }
  // The tools are listed once per question and reused in every step.
  auto tools = offered_tools(http, *config);
  if (!tools) return tools.error();
  auto messages = opening_messages(history, question);
  if (!messages) return messages.error();

  int steps = 0;
  int calls = 0;
  while (true) {
    // steps is checked before it rises, so at most kMaxModelRequests requests are sent. If the
    // sixth reply stops for tool use, its tools still run, and the next pass fails here.
    if (steps >= kMaxModelRequests) return ErrorText(kSixStepLimit);
    ++steps;
    auto reply = ask_model(http, provider_api_url, *config, *messages, *tools);
    if (!reply) return reply.error();
    auto content = reply->find("content");
    if (content == reply->end() || !content->is_array()) {
      return ErrorText(kMissingProviderContent);
    }
    // A missing stop_reason becomes null, matches neither case, and ends with kProviderStopped.
    const auto stop_reason = reply->value("stop_reason", JsonValue());
    // Only text blocks are joined, so an end_turn reply with no text block gives an empty answer.
    if (stop_reason == "end_turn") return reply_text(*content);
    if (stop_reason != "tool_use") return ErrorText(kProviderStopped);
    // The assistant content is kept whole, tool_use blocks included, because the following user
    // message answers those blocks by id.
    messages->push_back(conversation_message("assistant", *content));
    auto results = run_tools(http, *config, *content, *tools, calls, events);
    if (!results) return results.error();
    messages->push_back(conversation_message("user", std::move(*results)));
  }
}

Result<JsonValue> byok_chat(const net::HttpEnvironment& http,
                            platform::CredentialStore& credentials,
                            std::string_view provider_api_url, const std::string& question,
                            const JsonValue& history, bridge::EventChannel& events) {
  auto answer = run_byok_agent(http, credentials, provider_api_url, question, history, events);
  if (!answer) return answer.error();
  // The answer text becomes a JSON string value; failures pass through with their text unchanged.
  return JsonValue(std::move(*answer));
}

}  // namespace kolva::agent
