// The hosted analyst question end to end: the call handed to the dispatcher as the page makes it,
// the saved connection and the recovery store in memory, the request sent over libcurl to the fake
// service on 127.0.0.1.

#include "net/hosted_chat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_http_server.h"
#include "fakes/in_process_http.h"
#include "fakes/recording_channel.h"
#include "fakes/recording_url_opener.h"
#include "fakes/tasks_on_the_calling_thread.h"
#include "fakes/test_settings.h"
#include "net/stream_reader.h"
#include "platform/curl/curl_http_transport.h"
#include "platform/memory/memory_credential_store.h"
#include "shell/dispatcher.h"
#include "store/connection_record.h"
#include "store/connection_store.h"
#include "store/credential_service.h"
#include "store/recovery_records.h"
#include "store/recovery_store.h"

namespace kolva::net {
namespace {

using fakes::BodyPiece;
using fakes::FakeResponse;
using namespace std::chrono_literals;

constexpr const char* kToken = "qv_token_1";
constexpr const char* kGame = "game-1";
constexpr const char* kRequestId = "req-0123456789ab";
constexpr const char* kPath = "/api/v1/desktop/games/game-1/agent/chat";
// One complete event-stream line ending the answer. kDoneForwarded is the same event as the
// library writes it: compact, with keys sorted.
constexpr const char* kDone = "data: {\"type\":\"done\",\"conversationId\":\"conv-9\"}\n";
constexpr const char* kDoneForwarded = "{\"conversationId\":\"conv-9\",\"type\":\"done\"}";

// The page's arguments with every field valid.
JsonValue valid_args() {
  return {{"gameId", kGame},
          {"question", "How did the playtest go?"},
          {"conversationId", nullptr},
          {"requestId", kRequestId},
          {"events", {{"__channel", 1}}}};
}

// valid_args() with `key` set to `value`, or without `key` when `value` is discarded.
JsonValue args_with(const char* key, const JsonValue& value) {
  JsonValue args = valid_args();
  // A discarded value is the marker for an absent argument, so one helper covers both missing keys
  // and replaced values.
  if (value.is_discarded()) {
    args.erase(key);
  } else {
    args[key] = value;
  }
  return args;
}

std::vector<BodyPiece> pieces(const std::vector<std::string>& texts) {
  std::vector<BodyPiece> out;
  // Each text becomes its own piece, so a case decides how lines are split across what the reader
  // receives.
  for (const auto& text : texts) out.push_back({text, 5ms});
  return out;
}

class HostedChatTest : public ::testing::Test {
 public:
  // Every test starts with a "key" connection holding kToken. Tests that need another mode or
  // token save over it.
  void SetUp() override { save_connection("key", kToken); }

  void save_connection(const std::string& mode, const std::string& token) {
    // The connection points at the fake server's origin; the remaining text fields stay empty.
    const store::Config config{server.origin(), "http://127.0.0.1:9", mode, token, "", "", ""};
    ASSERT_TRUE(store::store_connection(credentials, config));
  }

  // Every service answer streams these pieces.
  void answer_with(const std::vector<std::string>& texts,
                   FakeResponse::Ending ending = FakeResponse::Ending::complete) {
    const FakeResponse response =
        FakeResponse::stream(200, {{"Content-Type", "text/event-stream"}}, pieces(texts), ending);
    // The response is copied into the handler, so each run in a loop receives the full stream
    // again.
    server.fallback([response](const fakes::RecordedRequest&) { return response; });
  }

  // Hands the call to the dispatcher as the page's bridge does, with a fresh channel, and gives
  // its answer. The task runs on this thread, so the channel has ended when the answer is here.
  Result<JsonValue> run(const JsonValue& args) {
    // A fresh sink per run, so its messages and its ended flag reflect only this call.
    sink = std::make_shared<fakes::RecordingChannelSink>();
    std::optional<Result<JsonValue>> answer;
    bridge::Call call;
    call.name = "hosted_chat";
    call.args = args;
    // Tasks run on the calling thread, so the answer is set before handle_invoke returns. An empty
    // optional means the dispatcher never answered.
    call.responder =
        bridge::Responder([&](Result<JsonValue> value) { answer.emplace(std::move(value)); });
    // The argument is ignored and the fixture's sink is returned, so forwarded events can be read
    // from sink after the run.
    call.open_channel = [this](const JsonValue&) -> Result<std::shared_ptr<bridge::ChannelSink>> {
      return std::shared_ptr<bridge::ChannelSink>(sink);
    };
    shell::Services services{credentials, factory, opener, tasks, fakes::test_settings()};
    // Copied on each run, so a case that changes http.total_limit beforehand changes the request's
    // limit.
    services.http_limit = http.total_limit;
    EXPECT_TRUE(shell::handle_invoke(call, services));
    if (!answer) return ErrorText("no answer");
    return std::move(*answer);
  }

  std::optional<store::PendingRequest> stored() {
    // A failed load fails the expectation and yields nullopt, as does an empty store; callers
    // can't tell these apart from the return value alone.
    auto record = store::load_pending_request(credentials);
    EXPECT_TRUE(record) << record.error().text();
    return record ? *record : std::nullopt;
  }

  void store(const std::string& token, const JsonValue& request) {
    // Writes a record directly, without hosted_chat, to arrange an earlier pending request.
    ASSERT_TRUE(store::save_pending_request(credentials, store::PendingRequest{token, request}));
  }

  // Removes the recovery entries, keeping the saved connection.
  void clear_recovery() {
    // Every entry of the service other than "connection" counts as recovery data, so erasing the
    // rest resets recovery between cases.
    for (const auto& name : credentials.entry_names(store::kCredentialService)) {
      if (name != "connection") credentials.erase(store::kCredentialService, name);
    }
  }

  // True when no entry of the recovery store was written or removed since reset_calls().
  bool recovery_untouched() const {
    // Only writes and removals count; reads recorded since reset_calls leave the store untouched.
    for (const auto& call : credentials.calls()) {
      if (call.operation == platform::memory::MemoryCredentialStore::Operation::write ||
          call.operation == platform::memory::MemoryCredentialStore::Operation::remove) {
        return false;
      }
    }
    return true;
  }

  fakes::FakeHttpServer server;
  platform::curl::CurlHttpTransportFactory factory;
  platform::memory::MemoryCredentialStore credentials;
  // A total limit of 5000 ms by default; the failure test sets its own per case.
  HttpEnvironment http{factory, 5000ms};
  fakes::RecordingUrlOpener opener;
  fakes::TasksOnTheCallingThread tasks;
  std::shared_ptr<fakes::RecordingChannelSink> sink;
};

TEST_F(HostedChatTest, SendsTheStoredRequestAndForwardsTheAnswer) {
  JsonValue args = valid_args();
  // The question keeps its surrounding white space in both the body and the stored record. The
  // extra key is dropped from both.
  args["question"] = "  Why did retention drop?\n";
  args["conversationId"] = "conv-1";
  args["extra"] = "ignored";
  // The ": ping" comment line is not forwarded, and the line ending in CRLF is. Each forwarded
  // event is re-serialized compactly with sorted keys.
  answer_with({"data: {\"type\":\"text_delta\",\"text\":\"Because\"}\n", ": ping\n",
               "data: {\"type\":\"insight_card\",\"card\":{\"title\":\"T\",\"body\":\"B\"}}\r\n",
               kDone});

  auto answer = run(args);
  ASSERT_TRUE(answer) << answer.error().text();
  // Success answers null. Events reach the page only through the channel, which has ended once
  // done arrived.
  EXPECT_EQ(*answer, JsonValue(nullptr));
  EXPECT_EQ(sink->messages,
            (std::vector<std::string>{
                "{\"text\":\"Because\",\"type\":\"text_delta\"}",
                "{\"card\":{\"body\":\"B\",\"title\":\"T\"},\"type\":\"insight_card\"}",
                kDoneForwarded}));
  EXPECT_TRUE(sink->ended);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& sent = requests[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.target, kPath);
  EXPECT_EQ(sent.header("Authorization"), std::string("Bearer ") + kToken);
  // The requestId travels only as a header. The body carries just conversationId and question.
  EXPECT_EQ(sent.header("X-Quorvantis-Request-Id"), kRequestId);
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(sent.body,
            "{\"conversationId\":\"conv-1\",\"question\":\"  Why did retention drop?\\n\"}");

  // The request stays stored after success too: only clear_pending removes it.
  const auto record = stored();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->token, kToken);
  EXPECT_EQ(dump_compact(record->request).value(),
            "{\"conversationId\":\"conv-1\",\"gameId\":\"game-1\",\"question\":\"  Why did "
            "retention drop?\\n\",\"requestId\":\"req-0123456789ab\"}");
}

TEST_F(HostedChatTest, ArgumentRules) {
  struct Case {
    const char* name;
    const char* key;
    JsonValue value;  // a discarded value removes the key
    bool passes;
  };
  // 19,998 one-byte characters plus the two-byte é make 20,000 bytes, so the limit is counted in
  // bytes.
  const std::string question_20000 = std::string(19'998, 'q') + "\u00e9";  // 20,000 bytes
  // The rules, case by case: gameId takes only ASCII letters, digits, "-" and "_", 1 to 100 bytes.
  // requestId takes 16 to 100 bytes, and a non-ASCII letter fails. A question of only white space
  // fails, counting U+3000 and U+00A0 as white space. The byte limit counts the question as given:
  // 9,999 + 2 + 9,999 = 20,000 passes, while 1 + 19,999 + 1 = 20,001 fails.
  const std::vector<Case> cases = {
      {"gameId of 100 bytes", "gameId", std::string(100, 'g'), true},
      {"gameId of 101 bytes", "gameId", std::string(101, 'g'), false},
      {"empty gameId", "gameId", "", false},
      {"gameId with every allowed kind", "gameId", "AZaz09-_", true},
      {"gameId with a space", "gameId", "game 1", false},
      {"gameId with a dot", "gameId", "game.1", false},
      {"gameId with a non-ASCII letter", "gameId", "g\u00e4me", false},
      {"gameId with a slash", "gameId", "game/1", false},
      {"requestId of 15 bytes", "requestId", std::string(15, 'r'), false},
      {"requestId of 16 bytes", "requestId", std::string(16, 'r'), true},
      {"requestId of 100 bytes", "requestId", std::string(100, 'r'), true},
      {"requestId of 101 bytes", "requestId", std::string(101, 'r'), false},
      {"requestId as a UUID text", "requestId", "1b4e28ba-2fa1-41d2-883f-0016d3cca427", true},
      {"requestId with a non-ASCII letter", "requestId", "req-\u00e40123456789ab", false},
      {"question of white space only", "question", " \t\n\u3000\u00a0", false},
      {"empty question", "question", "", false},
      {"question of 20,000 bytes", "question", question_20000, true},
      {"question of 20,001 bytes", "question", "x" + question_20000, false},
      {"question of 20,000 bytes of white space around a word", "question",
       std::string(9'999, ' ') + "ab" + std::string(9'999, ' '), true},
      {"question of 20,001 bytes with white space around the text", "question",
       " " + std::string(19'999, 'q') + " ", false},
      {"conversationId absent", "conversationId", JsonValue(JsonValue::value_t::discarded), true},
      {"conversationId null", "conversationId", nullptr, true},
      {"conversationId empty", "conversationId", "", true},
  };
  answer_with({kDone});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no recovery record and an empty call log, so the checks see only this
    // run.
    clear_recovery();
    credentials.reset_calls();
    const std::size_t sent_before = server.request_count();
    JsonValue args = args_with(c.key, c.value);

    auto answer = run(args);
    if (!c.passes) {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error().text(), kInvalidChatRequest);
      // Rejected arguments fail before any credential is read, including the saved connection.
      EXPECT_TRUE(credentials.calls().empty()) << "nothing may be loaded or stored";
      EXPECT_EQ(server.request_count(), sent_before);
      continue;
    }
    ASSERT_TRUE(answer) << answer.error().text();
    ASSERT_EQ(server.request_count(), sent_before + 1);
    const auto record = stored();
    ASSERT_TRUE(record);
    // An absent conversationId reads as null. Null then appears in both the stored request and the
    // body, while an empty text stays an empty text.
    const JsonValue conversation = args.value("conversationId", JsonValue(nullptr));
    EXPECT_EQ(record->request,
              hosted_chat_request(
                  args["gameId"], args["question"],
                  conversation.is_null() ? std::nullopt : std::optional<std::string>(conversation),
                  args["requestId"]));
    EXPECT_EQ(record->request["conversationId"], conversation);
    const auto body = json_parse(server.requests().back().body);
    ASSERT_TRUE(body);
    // The body holds exactly these two keys, whatever else the arguments carry.
    EXPECT_EQ(*body, (JsonValue{{"conversationId", conversation}, {"question", args["question"]}}));
  }
}

// A missing key or a wrong type is caught while the shell decodes arguments. The shell reports
// these in its own wording, not as kInvalidChatRequest, and none of them reaches the server.
TEST_F(HostedChatTest, ArgumentErrorsOfTheShell) {
  struct Case {
    const char* name;
    const char* key;
    JsonValue value;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"gameId missing", "gameId", JsonValue(JsonValue::value_t::discarded),
       "invalid args `gameId` for command `hosted_chat`: command hosted_chat missing required key "
       "gameId"},
      {"question a number", "question", 5,
       "invalid args `question` for command `hosted_chat`: invalid type: integer `5`, expected a "
       "string"},
      {"conversationId a boolean", "conversationId", true,
       "invalid args `conversationId` for command `hosted_chat`: invalid type: boolean `true`, "
       "expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = run(args_with(c.key, c.value));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text(), c.error);
  }
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(HostedChatTest, StoredBeforeTheServiceSeesTheRequest) {
  std::optional<store::PendingRequest> when_received;
  // Reading the store while the server handles the request shows the record was saved before the
  // request was sent.
  server.fallback([&](const fakes::RecordedRequest&) {
    auto record = store::load_pending_request(credentials);
    if (record) when_received = *record;
    return FakeResponse::stream(200, {}, pieces({kDone}));
  });
  ASSERT_TRUE(run(valid_args()));
  ASSERT_TRUE(when_received);
  EXPECT_EQ(when_received->token, kToken);
  EXPECT_EQ(when_received->request["requestId"], kRequestId);
}

TEST_F(HostedChatTest, RecoveryAndRefusal) {
  // The record valid_args() produces; a recovery is recognized only against an exact match of
  // this.
  const JsonValue same =
      hosted_chat_request(kGame, "How did the playtest go?", std::nullopt, kRequestId);
  struct Case {
    const char* name;
    std::string mode;
    std::string stored_token;
    JsonValue stored_request;  // a discarded value stores nothing
    std::string error;         // empty: the question is stored and sent
  };
  // A record stored under the same token blocks the question unless it equals the new request
  // exactly, down to white space and conversationId. A record under another token is replaced.
  // byok is refused before recovery is consulted.
  const std::vector<Case> cases = {
      {"nothing stored", "key", kToken, JsonValue(JsonValue::value_t::discarded), ""},
      {"the same request of the same token is a recovery", "key", kToken, same, ""},
      {"only conversationId differs", "key", kToken,
       hosted_chat_request(kGame, "How did the playtest go?", "conv-1", kRequestId),
       kUnfinishedRequestStored},
      {"only the question's white space differs", "signin", kToken,
       hosted_chat_request(kGame, "How did the playtest go? ", std::nullopt, kRequestId),
       kUnfinishedRequestStored},
      {"a stored value of another shape", "key", kToken, JsonValue::array({1, 2}),
       kUnfinishedRequestStored},
      {"another token's request is replaced", "key", "qv_other",
       hosted_chat_request("game-2", "Another question", "c", "req-ffffffffffffffff"), ""},
      {"byok is refused before the store is read", "byok", kToken,
       hosted_chat_request("game-2", "Another question", "c", "req-ffffffffffffffff"),
       kChooseHostedConnection},
  };
  answer_with({kDone});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    save_connection(c.mode, kToken);
    clear_recovery();
    if (!c.stored_request.is_discarded()) store(c.stored_token, c.stored_request);
    // A snapshot of all entries, so a refusal can be shown to leave the store exactly as it was.
    const auto before = credentials.snapshot();
    credentials.reset_calls();
    const std::size_t sent_before = server.request_count();

    auto answer = run(valid_args());
    if (!c.error.empty()) {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error().text(), c.error);
      EXPECT_EQ(credentials.snapshot(), before);
      EXPECT_TRUE(recovery_untouched());
      EXPECT_EQ(server.request_count(), sent_before);
      // A byok refusal must not even read the recovery entries.
      if (c.mode == "byok") {
        EXPECT_EQ(credentials.calls().size(), 2u) << "only the connection";
      }
      continue;
    }
    ASSERT_TRUE(answer) << answer.error().text();
    EXPECT_EQ(server.request_count(), sent_before + 1);
    EXPECT_EQ(server.requests().back().header("X-Quorvantis-Request-Id"), kRequestId);
    const auto record = stored();
    ASSERT_TRUE(record);
    // After every accepted case the record is the new request under kToken, even where another
    // token's record was there before.
    EXPECT_EQ(*record, (store::PendingRequest{kToken, same}));
  }
}

TEST_F(HostedChatTest, ARequestTooLongToRecoverIsRefusedBeforeAnythingIsStored) {
  // The stored text grows by one character per character of conversationId.
  const auto base_text = store::pending_request_to_json(
      {kToken, hosted_chat_request(kGame, "How did the playtest go?", "", kRequestId)});
  ASSERT_TRUE(base_text);
  // The number of characters conversationId may add before the stored JSON reaches
  // kMaxRecoveryParts times kRecoveryPartCharacters. The base uses an empty conversationId, so
  // each added character adds exactly one.
  const std::size_t room =
      store::kMaxRecoveryParts * store::kRecoveryPartCharacters - base_text->size();
  struct Case {
    const char* name;
    std::string conversation;
    bool passes;
  };
  std::string fits_multibyte;
  // Each é is two bytes but one character, and this text also fits: the recovery limit counts
  // characters, not bytes.
  for (std::size_t i = 0; i < room; ++i) fits_multibyte += "\u00e9";
  const std::vector<Case> cases = {
      {"a text of exactly 128,000 characters", std::string(room, 'c'), true},
      {"128,000 characters of two bytes each", fits_multibyte, true},
      {"one character more", std::string(room + 1, 'c'), false},
  };
  answer_with({kDone});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear_recovery();
    credentials.reset_calls();
    const std::size_t sent_before = server.request_count();
    JsonValue args = valid_args();
    args["conversationId"] = c.conversation;

    auto answer = run(args);
    if (!c.passes) {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error().text(), kInvalidChatRequest);
      // An overlong request fails with the general invalid message, and nothing is written before
      // the refusal.
      EXPECT_TRUE(recovery_untouched());
      EXPECT_EQ(server.request_count(), sent_before);
      continue;
    }
    ASSERT_TRUE(answer) << answer.error().text();
    const auto record = stored();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->request["conversationId"], c.conversation);
  }
}

TEST_F(HostedChatTest, FailuresBeforeTheSaveChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(HostedChatTest&)> arrange;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no saved connection",
       [](HostedChatTest& t) { t.credentials.erase(store::kCredentialService, "connection"); },
       "Connect your kolva first"},
      {"an unreadable recovery index",
       [](HostedChatTest& t) {
         // A lone "{" under the index name, so the index cannot be parsed.
         t.credentials.put(store::kCredentialService, "pending-request", "{");
       },
       "Recovery index is invalid"},
      {"a part of the stored record missing",
       [](HostedChatTest& t) {
         // A record is stored, then every recovery- entry is erased, leaving an index whose parts
         // are gone.
         t.store("qv_other", "old");
         for (const auto& name : t.credentials.entry_names(store::kCredentialService)) {
           if (name.starts_with("recovery-")) t.credentials.erase(store::kCredentialService, name);
         }
       },
       "Recovery data is incomplete; do not resend an uncertain paid question"},
      {"the parts cannot be written",
       [](HostedChatTest& t) {
         // Every write fails, so the parts can't be saved and the request must not be sent.
         t.credentials.fail_when([](const platform::memory::MemoryCredentialStore::Call& call) {
           return call.operation == platform::memory::MemoryCredentialStore::Operation::write;
         });
       },
       "Could not save request for recovery"},
  };
  answer_with({kDone});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    save_connection("key", kToken);
    clear_recovery();
    credentials.reset_calls();
    c.arrange(*this);
    const auto before = credentials.snapshot();

    auto answer = run(valid_args());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text(), c.error);
    // Each failure leaves the store as the case arranged it, with no partial write, and nothing
    // reaches the server.
    EXPECT_EQ(credentials.snapshot(), before);
    EXPECT_EQ(server.request_count(), 0u);
    credentials.reset_calls();
  }
}

TEST_F(HostedChatTest, EveryFailureAfterTheSaveLeavesTheRequestStored) {
  struct Case {
    const char* name;
    FakeResponse response;
    std::vector<std::string> forwarded;
    std::string error;
    // 60 s by default; the stall case lowers it to 3 s so the test does not wait a minute.
    std::chrono::milliseconds limit = 60'000ms;
  };
  // About 4,000,000 bytes of short data lines, used after the loop to show the 2,000,000-byte cap
  // applies to a line, not to the body.
  const std::string many_lines = [] {
    std::string lines;
    while (lines.size() < 4'000'000)
      lines += "data: {\"type\":\"text_delta\",\"text\":\"word \"}\n";
    return lines;
  }();
  // A non-2xx status, including an unfollowed redirect, gives a message with its code. A body
  // without done, or whose done line lacks its line feed, is incomplete. A break after done still
  // counts as interrupted. An error event stops reading. A bad line or an overlong line fails
  // before anything is forwarded from it.
  const std::vector<Case> cases = {
      {"status 500",
       FakeResponse::text(500, "oops"),
       {},
       "Server returned HTTP 500. Check connection, permissions and balance."},
      {"status 302 is not followed",
       FakeResponse::text(302, ""),
       {},
       "Server returned HTTP 302. Check connection, permissions and balance."},
      {"an empty 2xx body",
       FakeResponse::text(200, "", "text/event-stream"),
       {},
       kAnswerIncomplete},
      {"the body ends without done",
       FakeResponse::stream(200, {}, pieces({"data: {\"type\":\"text_delta\",\"text\":\"a\"}\n"})),
       {"{\"text\":\"a\",\"type\":\"text_delta\"}"},
       kAnswerIncomplete},
      {"done on a last line without a line feed",
       FakeResponse::stream(200, {}, pieces({"data: {\"type\":\"done\"}"})),
       {},
       kAnswerIncomplete},
      {"the connection breaks after done",
       FakeResponse::stream(200, {}, pieces({kDone, "data: {\"ty"}), FakeResponse::Ending::close),
       {kDoneForwarded},
       kStreamInterrupted},
      {"the body stalls past the time limit",
       FakeResponse::stream(200, {}, pieces({"data: {\"type\":\"text_delta\",\"text\":\"a\"}\n"}),
                            FakeResponse::Ending::stall),
       {"{\"text\":\"a\",\"type\":\"text_delta\"}"},
       kStreamInterrupted,
       3000ms},
      {"an error event, the rest unread",
       FakeResponse::stream(200, {},
                            pieces({"data: {\"type\":\"error\",\"error\":\"No balance\"}\n",
                                    "data: {\"type\":\"text_delta\",\"text\":\"a\"}\n", kDone})),
       {"{\"error\":\"No balance\",\"type\":\"error\"}"},
       kAnalystFailed},
      {"a data line that is no JSON",
       FakeResponse::stream(200, {}, pieces({"data: {\"type\":\"text_delta\"\n", kDone})),
       {},
       kInvalidAnalystResponse},
      {"one line over 2,000,000 bytes",
       FakeResponse::stream(200, {},
                            pieces({"data: \"" + std::string(1'500'000, 'x'),
                                    std::string(500'000, 'x') + "\"\n", kDone})),
       {},
       kResponseTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before run, which copies http.total_limit into the services.
    http.total_limit = c.limit;
    clear_recovery();
    // c is captured by reference; it stays in cases for the whole loop.
    server.fallback([&c](const fakes::RecordedRequest&) { return c.response; });

    auto answer = run(valid_args());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text(), c.error);
    EXPECT_EQ(sink->messages, c.forwarded);
    // What pending_request finds after a restart: a fresh load from the store.
    const auto record = stored();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->request["requestId"], kRequestId);
  }

  // Many megabytes of short lines pass within the same limits.
  clear_recovery();
  // The split at 2,000,000 bytes makes a line cross the piece boundary, while every line stays
  // short.
  answer_with({many_lines.substr(0, 2'000'000), many_lines.substr(2'000'000), kDone});
  http.total_limit = 120'000ms;
  auto answer = run(valid_args());
  ASSERT_TRUE(answer) << answer.error().text();
  // Each text_delta line is forwarded, and so is the done event: counting line feeds gives the
  // deltas, and one more gives kDone.
  EXPECT_EQ(sink->messages.size(),
            static_cast<std::size_t>(std::count(many_lines.begin(), many_lines.end(), '\n')) + 1);
}

TEST_F(HostedChatTest, ARequestThatCannotBeSentSaysSoAndStaysStored) {
  // A typed token with a line break in it, which no header can carry: saving a connection looks
  // only at the token's prefix.
  save_connection("key", "qv_token\n1");
  answer_with({kDone});
  auto answer = run(valid_args());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().text(), kRequestNotSent);
  // Sending fails before any connection is opened, yet the record saved beforehand remains.
  EXPECT_EQ(server.connection_count(), 0u);
  const auto record = stored();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->request["requestId"], kRequestId);
}

TEST_F(HostedChatTest, NoConnectionToTheServiceOrNoClient) {
  // A port that nothing listens on: the server of a fixture of its own, stopped.
  std::string closed_origin;
  {
    fakes::FakeHttpServer gone;
    // The origin is copied before gone is destroyed, so the address stays but nothing listens
    // there.
    closed_origin = gone.origin();
  }
  ASSERT_TRUE(store::store_connection(
      credentials, store::Config{closed_origin, "http://127.0.0.1:9", "key", kToken, "", "", ""}));
  auto answer = run(valid_args());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().text(), kConnectionFailed);
  ASSERT_TRUE(stored());

  fakes::InProcessHttp no_client(
      [](const platform::HttpRequestSpec&) { return fakes::FakeHttpReply{}; });
  // With client creation failing, hosted_chat is called directly with this environment instead of
  // through the dispatcher.
  no_client.build_fails = true;
  auto sink_only = std::make_shared<fakes::RecordingChannelSink>();
  bridge::EventChannel channel(sink_only);
  clear_recovery();
  // The record is saved before the client is built, so it stays when no client exists, and no
  // request is recorded.
  auto refused = hosted_chat(HttpEnvironment{no_client}, credentials, kGame, "Question?",
                             std::nullopt, kRequestId, channel);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), kCouldNotCreateClient);
  ASSERT_TRUE(stored());
  EXPECT_TRUE(no_client.requests.empty());
}

}  // namespace
}  // namespace kolva::net
