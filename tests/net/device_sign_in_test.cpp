// begin_login and poll_login against a fake service.

#include "net/device_sign_in.h"

#include <gtest/gtest.h>

#include "net/net_command_fixture.h"

namespace kolva::net {
namespace {

using fakes::FakeResponse;

// Uses the fixture's server, store, opener and save/saved helpers. begin() starts a sign-in
// against the fake server, with kDashboard as the approval site.
class DeviceSignInTest : public NetCommandTest {
 protected:
  // Start and status share one path and differ only by method.
  void serve_device_start(FakeResponse reply) {
    server.route("POST", "/api/v1/desktop/device", std::move(reply));
  }
  void serve_device_status(FakeResponse reply) {
    server.route("GET", "/api/v1/desktop/device", std::move(reply));
  }
  Result<JsonValue> begin() { return begin_login_with(http(), server.origin(), kDashboard); }

  static constexpr const char* kDashboard = "https://app.example";
  // A stored connection that every failing case must leave unchanged.
  const store::Config previous{
      "https://old.example", "https://old-app.example", "key", "qvt_live_previous", "", "", ""};
};

TEST_F(DeviceSignInTest, StoresTheConnectionAndOpensTheApprovalPage) {
  save(previous);
  serve_device_start(FakeResponse::json(
      200, {{"token", "qvt_live_device"}, {"code", "AB12-cd34"}, {"expiresIn", 30}}));

  // Both origins end in a slash here. The stored base, the stored dashboard and the opened URL all
  // show the slash removed.
  auto answer = begin_login_with(http(), server.origin() + "/", std::string(kDashboard) + "/");

  ASSERT_TRUE(answer) << answer.error().text();
  // The reply's expiresIn of 30 is not echoed; the answer carries 600.
  EXPECT_EQ(*dump_compact(*answer), R"({"browserOpened":true,"code":"AB12-cd34","expiresIn":600})");
  // The mode becomes "signin" and the new token replaces the previous one, with the remaining
  // fields emptied.
  EXPECT_EQ(saved(),
            (store::Config{server.origin(), kDashboard, "signin", "qvt_live_device", "", "", ""}));
  EXPECT_EQ(opener.opened(),
            std::vector<std::string>{"https://app.example/settings/desktop?code=AB12-cd34"});

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/api/v1/desktop/device");
  // The start request carries no credential and no body, even though a connection is already
  // stored.
  EXPECT_FALSE(requests[0].header("Authorization"));
  EXPECT_FALSE(requests[0].header("Content-Type"));
  EXPECT_EQ(requests[0].body, "");
}

TEST_F(DeviceSignInTest, ReplyChecks) {
  struct Case {
    const char* name;
    JsonValue reply;
    std::string error;  // empty: the sign-in starts
  };
  // Tokens must begin with the nine bytes qvt_live_ and hold no control byte (LF, CR, NUL, DEL),
  // while bytes above 127 pass. Codes must be strings of hex digits and hyphens in either case,
  // and may be empty. The token is checked first, so a reply with neither field fails on the
  // token. A missing or non-text code gives a different text than a malformed one.
  const Case cases[] = {
      {"token of nine bytes, the prefix itself", {{"token", "qvt_live_"}, {"code", "1"}}, ""},
      {"empty code", {{"token", "qvt_live_x"}, {"code", ""}}, ""},
      {"upper case with hyphens", {{"token", "qvt_live_x"}, {"code", "ABCD-EF01-2345"}}, ""},
      {"token of eight bytes", {{"token", "qvt_live"}, {"code", "1"}}, "Invalid login token"},
      {"token without the prefix",
       {{"token", "xvt_live_abc"}, {"code", "1"}},
       "Invalid login token"},
      {"token as a number", {{"token", 123456789}, {"code", "1"}}, "Invalid login token"},
      {"token with a line feed",
       {{"token", "qvt_live_a\nb"}, {"code", "1"}},
       "Invalid login token"},
      {"token with a carriage return",
       {{"token", "qvt_live_a\r"}, {"code", "1"}},
       "Invalid login token"},
      {"token with a NUL",
       {{"token", std::string("qvt_live_a\0b", 12)}, {"code", "1"}},
       "Invalid login token"},
      {"token with another control character",
       {{"token", "qvt_live_\x7f"}, {"code", "1"}},
       "Invalid login token"},
      {"token with a non-ASCII letter, which a header carries",
       {{"token", "qvt_live_\xC3\xA9"}, {"code", "1"}},
       ""},
      {"neither token nor code", JsonValue::object(), "Invalid login token"},
      {"reply is an array", {"qvt_live_x", "1"}, "Invalid login token"},
      {"reply is a text", "qvt_live_x", "Invalid login token"},
      {"no code", {{"token", "qvt_live_x"}}, "Missing login code"},
      {"code as a number", {{"token", "qvt_live_x"}, {"code", 1234}}, "Missing login code"},
      {"code with a space", {{"token", "qvt_live_x"}, {"code", "AB 12"}}, "Invalid login code"},
      {"code with an underscore",
       {{"token", "qvt_live_x"}, {"code", "AB_12"}},
       "Invalid login code"},
      {"code with a g", {{"token", "qvt_live_x"}, {"code", "abcg"}}, "Invalid login code"},
      {"code with a non-ASCII letter",
       {{"token", "qvt_live_x"}, {"code", "ab\xC3\xA9"}},
       "Invalid login code"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Restored each round, so every failing case compares against the same previous connection.
    save(previous);
    serve_device_start(FakeResponse::json(200, c.reply));
    // Counted first, because the opener keeps what earlier rounds opened.
    std::size_t opened_before = opener.opened().size();

    auto answer = begin();

    if (c.error.empty()) {
      ASSERT_TRUE(answer) << answer.error().text();
      // The code goes into the URL as received, with its letter case unchanged.
      const std::string& code = c.reply["code"].get_ref<const std::string&>();
      EXPECT_EQ((*answer)["code"], code);
      EXPECT_EQ(saved()->token, c.reply["token"]);
      EXPECT_EQ(opener.opened().back(), std::string(kDashboard) + "/settings/desktop?code=" + code);
    } else {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error().text(), c.error);
      // A rejected reply neither stores anything nor opens a browser.
      EXPECT_EQ(saved(), previous);
      EXPECT_EQ(opener.opened().size(), opened_before);
    }
  }
}

// A browser that cannot be opened only sets browserOpened false; the connection is still stored
// and the answer still succeeds.
TEST_F(DeviceSignInTest, NoBrowserIsNoFailure) {
  opener.set_fails(true);
  serve_device_start(FakeResponse::json(200, {{"token", "qvt_live_device"}, {"code", "12"}}));
  auto answer = begin();
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(*answer, (JsonValue{{"browserOpened", false}, {"code", "12"}, {"expiresIn", 600}}));
  EXPECT_EQ(saved()->token, "qvt_live_device");
}

TEST_F(DeviceSignInTest, FailuresBeforeStoringLeaveEverythingAsItWas) {
  struct Case {
    const char* name;
    std::string base;
    std::string dashboard;
    FakeResponse reply;
    std::string error;
    bool sends;
  };
  const std::string origin = server.origin();
  const auto good = FakeResponse::json(200, {{"token", "qvt_live_device"}, {"code", "12"}});
  // URL checks run before any request, so sends is false for them, while the remaining cases reach
  // the server. Plain HTTP to a host such as example.com is refused, yet the fake server's origin
  // is accepted. A dashboard with a path is refused with the same text.
  const Case cases[] = {
      {"base no URL", "not a url", kDashboard, good, "Invalid server URL", false},
      {"base plain HTTP elsewhere", "http://example.com", kDashboard, good,
       "Use an HTTPS server origin, or localhost for development", false},
      {"dashboard with a path", origin, "https://app.example/x", good,
       "Use an HTTPS server origin, or localhost for development", false},
      {"server error", origin, kDashboard, FakeResponse::json(500, {{"token", "qvt_live_x"}}),
       status_text(500), true},
      {"not JSON", origin, kDashboard, FakeResponse::text(200, "<html>"), "Invalid login response",
       true},
      {"empty body", origin, kDashboard, FakeResponse::text(200, ""), "Invalid login response",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    save(previous);
    serve_device_start(c.reply);
    std::size_t before = server.request_count();

    auto answer = begin_login_with(http(), c.base, c.dashboard);

    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text(), c.error);
    // Exactly one request when the URL checks pass, none otherwise.
    EXPECT_EQ(server.request_count(), before + (c.sends ? 1 : 0));
    EXPECT_EQ(saved(), previous);
    EXPECT_TRUE(opener.opened().empty());
  }
}

// Every write to the store fails. The error comes back and no page is opened, which shows the
// browser is opened only after storing succeeds.
TEST_F(DeviceSignInTest, ConnectionThatCannotBeStored) {
  serve_device_start(FakeResponse::json(200, {{"token", "qvt_live_device"}, {"code", "12"}}));
  store.fail_when([](const platform::memory::MemoryCredentialStore::Call& call) {
    return call.operation == platform::memory::MemoryCredentialStore::Operation::write;
  });
  auto answer = begin();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().text(), "Could not save to the credential store");
  EXPECT_TRUE(opener.opened().empty());
}

TEST_F(DeviceSignInTest, PollAnswersWhetherTheSignInIsActive) {
  struct Case {
    const char* name;
    std::string body;
    bool active;
  };
  // Only the exact text "active" gives true. Every other shape, including a reply that is no
  // object, gives false rather than an error.
  const Case cases[] = {
      {"active", R"({"status":"active"})", true},
      {"other letter case", R"({"status":"Active"})", false},
      {"added white space", R"({"status":"active "})", false},
      {"pending", R"({"status":"pending"})", false},
      {"no status", R"({"state":"active"})", false},
      {"status no text", R"({"status":true})", false},
      {"reply no object", R"(["active"])", false},
  };
  save(connection("signin", "qvt_live_device"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve_device_status(FakeResponse::text(200, c.body, "application/json"));
    auto answer = poll_login(http(), store);
    ASSERT_TRUE(answer) << answer.error().text();
    EXPECT_EQ(*answer, JsonValue(c.active));
  }
  // The last poll shows the request shape: a GET carrying the stored token as a bearer credential.
  auto request = server.requests().back();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/api/v1/desktop/device");
  EXPECT_EQ(request.header("Authorization"), "Bearer qvt_live_device");
}

TEST_F(DeviceSignInTest, PollSendsWhateverConnectionIsStored) {
  serve_device_status(FakeResponse::json(200, {{"status", "active"}}));
  struct Case {
    const char* mode;
    const char* token;
    const char* authorization;
  };
  // The poll sends the stored token whatever the mode, so a byok connection with an empty token
  // sends "Bearer " with nothing after it.
  const Case cases[] = {
      {"key", "qvt_live_typed", "Bearer qvt_live_typed"},
      {"byok", "", "Bearer "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    save(connection(c.mode, c.token));
    auto answer = poll_login(http(), store);
    ASSERT_TRUE(answer) << answer.error().text();
    EXPECT_EQ(*answer, JsonValue(true));
    EXPECT_EQ(server.requests().back().header("Authorization"), c.authorization);
  }
}

TEST_F(DeviceSignInTest, PollFailures) {
  struct Case {
    const char* name;
    FakeResponse reply;
    std::string error;
  };
  // A non-success status is answered with status_text for that code, even when the body says
  // active. A 200 body that is not JSON gives "Invalid login response".
  const Case cases[] = {
      {"unauthorised", FakeResponse::json(401, {{"status", "active"}}), status_text(401)},
      {"not found", FakeResponse::text(404, ""), status_text(404)},
      {"not JSON", FakeResponse::text(200, "active"), "Invalid login response"},
  };
  save(connection("signin", "qvt_live_device"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve_device_status(c.reply);
    auto answer = poll_login(http(), store);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text(), c.error);
  }
}

TEST_F(DeviceSignInTest, PollWithoutAConnection) {
  auto answer = poll_login(http(), store);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().text(), "Connect your kolva first");
  // Without a stored connection, no connection to the server is opened at all.
  EXPECT_EQ(server.connection_count(), 0u);
}

}  // namespace
}  // namespace kolva::net
