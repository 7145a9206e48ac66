// games against a fake service.

#include "net/games_list.h"

#include <gtest/gtest.h>

#include "net/net_command_fixture.h"

namespace kolva::net {
namespace {

using fakes::FakeResponse;

class GamesListTest : public NetCommandTest {};

// With a "byok" connection, games answers {"games":[]} without the fake server seeing any
// connection, so the saved token never leaves the process.
TEST_F(GamesListTest, ByokAnswersAnEmptyListWithoutARequest) {
  save(connection("byok", "qvt_live_would-be-sent"));
  auto answer = games(http(), store);
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(*dump_compact(*answer), R"({"games":[]})");
  EXPECT_EQ(server.connection_count(), 0u);
}

TEST_F(GamesListTest, ReplyPassesUnchanged) {
  struct Case {
    const char* name;
    std::string mode;
    std::string body;
    std::string answer;  // compact, keys sorted
  };
  // The reply body is parsed and written back compactly with sorted keys. A reply that is not an
  // object, and a connection of an unknown mode, still lead to one request and pass through.
  const Case cases[] = {
      {"a signed-in list", "signin",
       R"({"games":[{"name":"Moss","gameId":"g1","environment":"prod"}],"next":null})",
       R"({"games":[{"environment":"prod","gameId":"g1","name":"Moss"}],"next":null})"},
      {"an empty list", "key", R"({"games":[]})", R"({"games":[]})"},
      {"not an object", "key", R"([1,"two"])", R"([1,"two"])"},
      {"an unknown mode sends too", "other", R"({"games":[]})", R"({"games":[]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    save(connection(c.mode, "qvt_live_token-" + c.mode));
    server.route("GET", "/api/v1/desktop/games",
                 FakeResponse::text(200, c.body, "application/json"));
    // The server keeps requests from earlier loop passes, so the count taken here lets the check
    // below find exactly this case's request.
    std::size_t before = server.request_count();

    auto answer = games(http(), store);

    ASSERT_TRUE(answer) << answer.error().text();
    EXPECT_EQ(*dump_compact(*answer), c.answer);
    ASSERT_EQ(server.request_count(), before + 1);
    auto request = server.requests().back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/api/v1/desktop/games");
    // For each of these modes the saved token goes out as a bearer Authorization header.
    EXPECT_EQ(request.header("Authorization"), "Bearer qvt_live_token-" + c.mode);
  }
}

TEST_F(GamesListTest, Failures) {
  struct Case {
    const char* name;
    FakeResponse reply;
    std::string error;
  };
  // A 200 reply that declares 500 bytes of content but closes after the few it sends; the
  // truncated body must be treated as invalid rather than partly parsed.
  FakeResponse cut = FakeResponse::text(200, R"({"games":[)");
  cut.content_length = 500;
  cut.ending = FakeResponse::Ending::close;
  const Case cases[] = {
      {"unapproved sign-in refused", FakeResponse::json(401, {{"error", "pending"}}),
       status_text(401)},
      {"empty body", FakeResponse::text(200, ""), "Invalid games response"},
      {"not JSON", FakeResponse::text(200, "games: none"), "Invalid games response"},
      {"body cut off", cut, "Invalid games response"},
  };
  // One signin connection serves every case, and each case routes the same path to its own reply.
  // A 401 becomes status_text(401), while empty, non-JSON and cut bodies share one message.
  save(connection("signin", "qvt_live_unapproved"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.route("GET", "/api/v1/desktop/games", c.reply);
    auto answer = games(http(), store);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text(), c.error);
  }
}

// With nothing saved, the call fails before any connection to the server is opened.
TEST_F(GamesListTest, NoSavedConnection) {
  auto answer = games(http(), store);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().text(), "Connect your kolva first");
  EXPECT_EQ(server.connection_count(), 0u);
}

}  // namespace
}  // namespace kolva::net
