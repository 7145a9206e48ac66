/*
 * Drives handle_invoke, the shell's command dispatcher, with an in-memory credential store, a
 * recording URL opener, a fake HTTP layer and task threads bundled in Services. The fixture's send
 * builds a bridge::Call whose responder fulfils a promise, so each answer is read through a future
 * whether the dispatcher answers at once or from a task. invoke waits on that future, and outcome
 * turns the answer into compact JSON or an "error:" line for exact comparison. The DispatcherTasks
 * tests build their own Services to check that a throwing task is still answered and that slow
 * network calls run side by side.
 */
#include "shell/dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_http_server.h"
#include "fakes/fake_window.h"
#include "fakes/in_process_http.h"
#include "fakes/recording_url_opener.h"
#include "fakes/test_settings.h"
#include "net/games_list.h"
#include "platform/curl/curl_http_transport.h"
#include "platform/memory/memory_credential_store.h"
#include "store/connection_store.h"
#include "store/credential_service.h"
#include "store/recovery_store.h"

namespace kolva::shell {
namespace {

// Starts with the "qvt_test_" prefix, which key-mode connections need, as the save_connection
// cases show.
constexpr const char* kToken = "qvt_test_0123456789";

using fakes::test_settings;

class DispatcherTest : public ::testing::Test {
 protected:
  // Hands one call to the dispatcher; its answer comes through the future (at once, or from
  // the task that answers it). Nullopt when the dispatcher took no call.
  std::optional<std::future<Result<JsonValue>>> send(const std::string& name,
                                                     const char* args = "{}") {
    // The promise is shared so that the responder, which may run on a task after this function has
    // returned, keeps it alive.
    auto promise = std::make_shared<std::promise<Result<JsonValue>>>();
    auto answer = promise->get_future();
    bridge::Call call;
    call.name = name;
    call.args = JsonValue::parse(args);
    call.window = &window;
    call.responder = bridge::Responder(
        [promise](Result<JsonValue> value) { promise->set_value(std::move(value)); });
    // False means the dispatcher did not take the name; the future is dropped and the caller sees
    // nullopt.
    if (!handle_invoke(call, services)) return std::nullopt;
    return answer;
  }
  // Runs one call through the dispatcher; the answer, or nullopt when it took no call.
  std::optional<Result<JsonValue>> invoke(const std::string& name, const char* args = "{}") {
    auto answer = send(name, args);
    if (!answer) return std::nullopt;
    // get blocks until the responder has run, so a call answered from a task makes this wait for
    // that task.
    return answer->get();
  }
  static bool answered(const std::future<Result<JsonValue>>& answer) {
    // A zero wait only polls: true just when the responder has already set the value.
    return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }
  // The answer's value as compact JSON, or "error: TEXT".
  std::string outcome(const std::string& name, const char* args = "{}") {
    auto answer = invoke(name, args);
    if (!answer) return "not taken";
    // The prefix lets a test tell an error apart from a JSON string answer.
    if (!answer->has_value()) return "error: " + answer->error().text();
    return dump_compact(answer->value()).value();
  }
  void store_config(const store::Config& config) {
    ASSERT_TRUE(store::store_connection(store, config));
  }
  void store_key_connection(const std::string& token = kToken) {
    // The fields in order are base, dashboard, mode, token, provider key, MCP key and model, as
    // the stored entries in the save_connection cases show.
    store_config({"https://api.test", "https://dash.test", "key", token, "", "", "m"});
  }
  void store_pending(const std::string& token, const char* request) {
    // The request is stored together with the token it was asked under; pending_request and
    // clear_pending match it only for that token.
    ASSERT_TRUE(store::save_pending_request(
        store, store::PendingRequest{token, JsonValue::parse(request)}));
  }
  std::optional<std::string> stored(std::string_view entry) {
    // Reads the raw entry text straight from the store, bypassing the dispatcher.
    return store.peek(store::kCredentialService, entry);
  }

  platform::memory::MemoryCredentialStore store;
  fakes::RecordingUrlOpener opener;
  // Every request gets a default reply; the tests that need scripted replies build their own
  // transport.
  fakes::InProcessHttp http{
      [](const platform::HttpRequestSpec&) { return fakes::FakeHttpReply{}; }};
  platform::TaskThreads tasks;
  // A work area of 1920 by 1040 from the origin, which set_expanded lays the window out against.
  fakes::FakeWindow window = fakes::FakeWindow::on_work_area({0, 0, 1920, 1040});
  // Declared after the store, http, opener and tasks it is built from, since members are
  // initialised in declaration order.
  Services services{store, http, opener, tasks, test_settings()};
};

TEST_F(DispatcherTest, MatchesTheFifteenNamesByteForByte) {
  // Near misses by case, a trailing space, an empty name and a plugin-style name are all refused,
  // so names are compared exactly.
  for (const char* name : {"Settings", "setting", "settings ", "", "plugin:window|close"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(invoke(name).has_value());
  }
  EXPECT_TRUE(invoke("settings").has_value());
}

TEST_F(DispatcherTest, SettingsNeverFailsAndNeverShowsASecret) {
  EXPECT_EQ(outcome("settings"), R"({"connected":false})");
  // A corrupt connection entry reads as not connected instead of failing the call.
  store.put(store::kCredentialService, "connection", "{not json");
  EXPECT_EQ(outcome("settings"), R"({"connected":false})");
  store_config({"https://api.test", "https://dash.test", "byok", "tok", "pk", "qv_mcp_x", "m"});
  // The token, provider key and MCP key stored above are left out; only base, dashboard, mode and
  // model are shown.
  EXPECT_EQ(outcome("settings"),
            R"({"base":"https://api.test","connected":true,"dashboard":"https://dash.test",)"
            R"("mode":"byok","model":"m"})");
  // Every store access fails from here on, and settings still answers as not connected.
  store.fail_when([](const auto&) { return true; });
  EXPECT_EQ(outcome("settings"), R"({"connected":false})");
}

TEST_F(DispatcherTest, DisconnectRemovesOnlyTheConnection) {
  store_key_connection();
  store_pending(kToken, R"({"requestId":"r1"})");
  // Disconnect erases the connection entry but leaves the pending request, which the later lines
  // read back.
  EXPECT_EQ(outcome("disconnect"), "null");
  EXPECT_EQ(stored("connection"), std::nullopt);
  // A second disconnect finds nothing to remove, and that is reported as an error.
  EXPECT_EQ(outcome("disconnect"), "error: Could not remove credentials");
  // The unfinished question comes back for the same token only.
  store_key_connection("qvt_test_other");
  // The pending request was stored under kToken, so a connection under another token sees none.
  EXPECT_EQ(outcome("pending_request"), "null");
  store_key_connection();
  EXPECT_EQ(outcome("pending_request"), R"({"requestId":"r1"})");
}

TEST_F(DispatcherTest, ClearPendingMatchesTokenAndRequestId) {
  store_key_connection();
  // With nothing pending, any requestId clears without error.
  EXPECT_EQ(outcome("clear_pending", R"({"requestId":"anything"})"), "null");
  store_pending(kToken, R"({"requestId":"abc-1"})");
  struct Case {
    const char* name;
    const char* args;
    const char* outcome;
  } cases[] = {
      {"no requestId", "{}",
       "error: invalid args `requestId` for command `clear_pending`: command clear_pending "
       "missing required key requestId"},
      {"other case", R"({"requestId":"ABC-1"})", "error: Recovery request does not match"},
      {"number", R"({"requestId":1})",
       "error: invalid args `requestId` for command `clear_pending`: invalid type: integer `1`, "
       "expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome("clear_pending", c.args), c.outcome);
    // Every rejected case must leave the pending entry in place.
    EXPECT_TRUE(stored("pending-request").has_value());
  }
  EXPECT_EQ(outcome("clear_pending", R"({"requestId":"abc-1"})"), "null");
  // The exact id clears it, leaving only the connection entry in the credential service.
  EXPECT_EQ(store.entry_names(store::kCredentialService), std::vector<std::string>{"connection"});
  EXPECT_EQ(outcome("pending_request"), "null");
}

TEST_F(DispatcherTest, ClearPendingRefusesAQuestionOfAnotherToken) {
  store_key_connection();
  store_pending("qvt_test_other", R"({"requestId":"r"})");
  EXPECT_EQ(outcome("clear_pending", R"({"requestId":"r"})"),
            "error: Recovery request does not match");
  // A request under the right token but with no requestId field does not match either.
  store_pending(kToken, R"({"id":"r"})");
  EXPECT_EQ(outcome("clear_pending", R"({"requestId":"r"})"),
            "error: Recovery request does not match");
}

TEST_F(DispatcherTest, SetExpandedTakesFourBooleansAndLaysTheWindowOut) {
  EXPECT_EQ(outcome("set_expanded", R"({"expanded":false,"pair":true,"preferences":false})"),
            "error: invalid args `hud` for command `set_expanded`: command set_expanded missing "
            "required key hud");
  EXPECT_EQ(
      outcome("set_expanded", R"({"expanded":false,"pair":true,"hud":1,"preferences":false})"),
      "error: invalid args `hud` for command `set_expanded`: invalid type: integer `1`, "
      "expected a boolean");
  // The two refused calls above must not have touched the window.
  EXPECT_TRUE(window.changes.empty());
  // Collapsed with nothing open, the window takes 240x192 and is placed from this old position;
  // the fake window records the size change before the position change.
  window.position = {1000, 300};
  EXPECT_EQ(
      outcome("set_expanded", R"({"expanded":false,"pair":false,"hud":false,"preferences":false})"),
      "null");
  EXPECT_EQ(window.changes, (std::vector<std::string>{"size 240x192", "position 1090,788"}));
}

TEST_F(DispatcherTest, OpensTheMakersPagesAndTheDashboard) {
  EXPECT_EQ(outcome("open_website"), "null");
  EXPECT_EQ(outcome("open_downloads"), "null");
  // The dashboard needs a stored connection; without one the call errs and opens nothing, so the
  // opened list below holds three addresses, not four.
  EXPECT_EQ(outcome("open_dashboard"), "error: Connect your kolva first");
  store_key_connection();
  EXPECT_EQ(outcome("open_dashboard"), "null");
  EXPECT_EQ(opener.opened(),
            (std::vector<std::string>{"https://maker.test/", "https://maker.test/kolva/",
                                      "https://dash.test/settings/desktop"}));
  // From here the opener reports failure, and each command answers with its own error text.
  opener.set_fails(true);
  EXPECT_EQ(outcome("open_website"), "error: Could not open website");
  EXPECT_EQ(outcome("open_downloads"), "error: Could not open downloads");
  EXPECT_EQ(outcome("open_dashboard"), "error: Could not open browser");
}

// The opener may wait for the browser for a moment: the call is answered from a task, and the
// calling thread answers other calls meanwhile. The dashboard's address is read from the
// credential store on the calling thread, so a failure there is answered before the dispatcher
// returns.
TEST_F(DispatcherTest, OpeningAPageLeavesTheCallingThreadFree) {
  // Holding the opener keeps open_website unanswered until it is released below.
  opener.hold(true);
  auto website = send("open_website");
  ASSERT_TRUE(website);
  // Other calls are answered while the website call is still waiting.
  EXPECT_EQ(outcome("settings"), R"({"connected":false})");
  EXPECT_EQ(
      outcome("set_expanded", R"({"expanded":false,"pair":false,"hud":false,"preferences":false})"),
      "null");
  auto dashboard = send("open_dashboard");
  ASSERT_TRUE(dashboard);
  // No connection is stored, so open_dashboard fails on the calling thread and is answered before
  // send returns.
  ASSERT_TRUE(answered(*dashboard));
  EXPECT_EQ(dashboard->get().error().text(), "Connect your kolva first");
  EXPECT_FALSE(answered(*website));
  opener.hold(false);
  auto answer = website->get();
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, JsonValue(nullptr));
  // Only the website was opened; the failed dashboard call never reached the opener.
  EXPECT_EQ(opener.opened(), std::vector<std::string>{"https://maker.test/"});
}

TEST_F(DispatcherTest, SaveConnectionAppliesTheOriginAndModeRules) {
  // The stored entries show the rules: trailing slashes go from both origins, key mode keeps only
  // the token, byok drops the token, and the model keeps its spaces. Modes match case-sensitively,
  // and the base is checked before the dashboard.
  struct Case {
    const char* name;
    const char* connection;
    const char* outcome;
    const char* stored;  // the entry afterwards, or null when nothing may be stored
  } cases[] = {
      {"key with the exact prefix",
       R"({"base":"https://api.test/","dashboard":"HTTPS://dash.test/","mode":"key",)"
       R"("token":"qvt_test_","providerKey":"pk","mcpKey":"qv_mcp_1","model":" m "})",
       "null",
       R"({"base":"https://api.test","dashboard":"HTTPS://dash.test","mode":"key",)"
       R"("token":"qvt_test_","providerKey":"","mcpKey":"","model":" m "})"},
      {"key with eight characters of the prefix",
       R"({"base":"https://api.test","dashboard":"https://dash.test","mode":"key",)"
       R"("token":"qvt_test","providerKey":"","mcpKey":"","model":""})",
       "error: Enter the credentials required for this connection mode", nullptr},
      {"byok empties the token and keeps the model's spaces",
       R"(["https://api.test","https://dash.test","byok","tok"," ","qv_mcp_","  opus  "])", "null",
       R"({"base":"https://api.test","dashboard":"https://dash.test","mode":"byok",)"
       R"("token":"","providerKey":" ","mcpKey":"qv_mcp_","model":"  opus  "})"},
      {"byok with a blank model",
       R"(["https://api.test","https://dash.test","byok","","pk","qv_mcp_1"," \t"])",
       "error: Enter the credentials required for this connection mode", nullptr},
      {"byok with a short MCP key",
       R"(["https://api.test","https://dash.test","byok","","pk","qv_mcp","m"])",
       "error: Enter the credentials required for this connection mode", nullptr},
      {"signin is stored only by sign-in",
       R"(["https://api.test","https://dash.test","signin","qvt_test_1","","",""])",
       "error: Enter the credentials required for this connection mode", nullptr},
      {"Key in another case",
       R"(["https://api.test","https://dash.test","Key","qvt_test_1","","",""])",
       "error: Enter the credentials required for this connection mode", nullptr},
      {"bad base before the dashboard is looked at",
       R"(["api.test","nonsense","key","qvt_test_1","","",""])", "error: Invalid server URL",
       nullptr},
      {"plain http elsewhere than loopback",
       R"(["https://api.test","http://dash.test","key","qvt_test_1","","",""])",
       "error: Use an HTTPS server origin, or localhost for development", nullptr},
      {"missing model",
       R"({"base":"https://api.test","dashboard":"https://dash.test","mode":"key",)"
       R"("token":"qvt_test_1","providerKey":"","mcpKey":""})",
       "error: invalid args `connection` for command `save_connection`: missing field `model`",
       nullptr},
      {"a number", "5",
       "error: invalid args `connection` for command `save_connection`: invalid type: integer "
       "`5`, expected struct Config",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no connection entry, so an entry afterwards can only come from that
    // case.
    store.erase(store::kCredentialService, "connection");
    // The connection is given either as an object or as a seven-item array, wrapped under the
    // "connection" key.
    std::string args = std::string(R"({"connection":)") + c.connection + "}";
    EXPECT_EQ(outcome("save_connection", args.c_str()), c.outcome);
    if (c.stored) {
      EXPECT_EQ(stored("connection"), std::optional<std::string>(c.stored));
    } else {
      EXPECT_EQ(stored("connection"), std::nullopt);
    }
  }
  // With no connection argument at all, the error names the missing key.
  EXPECT_EQ(outcome("save_connection"),
            "error: invalid args `connection` for command `save_connection`: command "
            "save_connection missing required key connection");
}

// A network task that throws (here its transport, as an allocation that fails would) ends alone:
// its call is answered all the same, and the program and the next call go on.
TEST(DispatcherTasks, ATaskThatThrowsIsAnsweredAndTheNextCallRuns) {
  platform::memory::MemoryCredentialStore store;
  ASSERT_TRUE(store::store_connection(
      store, {"https://api.test", "https://dash.test", "key", kToken, "", "", "m"}));
  std::atomic<bool> throws{true};
  fakes::InProcessHttp http{[&](const platform::HttpRequestSpec&) {
    // exchange makes only the first request throw; every later one gets the games reply.
    if (throws.exchange(false)) throw std::bad_alloc();
    return fakes::FakeHttpReply{200, {R"({"games":[]})"}};
  }};
  fakes::RecordingUrlOpener opener;
  platform::TaskThreads tasks;
  Services services{store, http, opener, tasks, test_settings()};

  auto games = [&] {
    auto promise = std::make_shared<std::promise<Result<JsonValue>>>();
    auto answer = promise->get_future();
    bridge::Call call;
    call.name = "games";
    call.responder = bridge::Responder(
        [promise](Result<JsonValue> value) { promise->set_value(std::move(value)); });
    EXPECT_TRUE(handle_invoke(call, services));
    // The thirty-second bound makes a call that is never answered fail the test instead of hanging
    // it.
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return answer.get();
  };
  const auto thrown = games();
  ASSERT_FALSE(thrown);
  // The throwing task is still answered, with this generic error.
  EXPECT_EQ(thrown.error().text(), "The command ended without an answer");
  // The next call on the same task threads runs and succeeds.
  const auto next = games();
  ASSERT_TRUE(next) << next.error().text();
  EXPECT_EQ(*next, JsonValue::parse(R"({"games":[]})"));
}

// The games route of a service that takes `delay` over every request, counting how many it
// holds at once.
class SlowService {
 public:
  explicit SlowService(std::chrono::milliseconds delay) : delay_(delay) {
    // Each request counts itself in before sleeping and out after, and the highest count seen is
    // kept.
    server_.route("GET", net::kGamesPath, [this](const fakes::RecordedRequest&) {
      {
        std::lock_guard lock(mutex_);
        // The count taken here includes this request.
        most_ = std::max(most_, ++in_flight_);
      }
      std::this_thread::sleep_for(delay_);
      {
        std::lock_guard lock(mutex_);
        --in_flight_;
      }
      return fakes::FakeResponse::json(200, JsonValue::parse(R"({"games":[]})"));
    });
  }
  std::string origin() const { return server_.origin(); }
  int most_in_flight() {
    std::lock_guard lock(mutex_);
    return most_;
  }

 private:
  const std::chrono::milliseconds delay_;
  std::mutex mutex_;
  int in_flight_ = 0;
  int most_ = 0;
  fakes::FakeHttpServer server_;  // last: stopped before the counters go
};

// Far more slow calls than the machine has hardware threads: none may wait for another, so all
// of them are in the service at once and every answer comes about one delay after the calls.
TEST(DispatcherTasks, SlowNetworkCallsAllRunAtOnce) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kDelay = std::chrono::milliseconds(2000);
  // At least 24 calls, and three per hardware thread, so a pool sized to the cores would have to
  // queue some: with 16 hardware threads that is 48 calls.
  const int calls = static_cast<int>(std::max(24u, 3 * std::thread::hardware_concurrency()));
  SlowService service(kDelay);
  platform::memory::MemoryCredentialStore store;
  ASSERT_TRUE(store::store_connection(
      store, {service.origin(), "https://dash.test", "key", kToken, "", "", "m"}));
  fakes::RecordingUrlOpener opener;
  // A real curl transport against the local fake server, so each request truly blocks for the
  // delay.
  platform::curl::CurlHttpTransportFactory http;
  platform::TaskThreads tasks;
  Services services{store, http, opener, tasks, test_settings()};

  struct Answer {
    Result<JsonValue> value;
    Clock::time_point at;
  };
  std::vector<std::future<Answer>> answers;
  // Answer times are measured from before the first call is sent.
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) {
    auto promise = std::make_shared<std::promise<Answer>>();
    answers.push_back(promise->get_future());
    bridge::Call call;
    call.name = "games";
    call.responder = bridge::Responder([promise](Result<JsonValue> value) {
      promise->set_value(Answer{std::move(value), Clock::now()});
    });
    ASSERT_TRUE(handle_invoke(call, services));
  }
  Clock::duration slowest{};
  for (auto& future : answers) {
    // The long limit only keeps a stuck call from hanging the run; the timing check comes after
    // the loop.
    ASSERT_EQ(future.wait_for(kDelay * calls + std::chrono::seconds(30)),
              std::future_status::ready);
    auto answer = future.get();
    ASSERT_TRUE(answer.value) << answer.value.error().text();
    EXPECT_EQ(*answer.value, JsonValue::parse(R"({"games":[]})"));
    slowest = std::max(slowest, answer.at - start);
  }
  // Every call was inside the service at the same moment.
  EXPECT_EQ(service.most_in_flight(), calls);
  // With a 2000 ms delay, any call that had to wait for another would answer after at least 4000
  // ms, so the slowest answer must come before that.
  EXPECT_LT(slowest, 2 * kDelay)
      << "the last of " << calls << " answers came after "
      << std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count() << " ms";
}

}  // namespace
}  // namespace kolva::shell
