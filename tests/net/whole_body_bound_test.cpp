// Every reply read whole is bounded: one of exactly kMaxWholeBodyBytes still passes, one byte
// more ends in the call's own text for a body that cannot be read, and nothing is stored.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "net/games_list.h"
#include "net/net_command_fixture.h"
#include "net/update_check.h"

namespace kolva::net {
namespace {

using fakes::FakeResponse;

class WholeBodyBoundTest : public NetCommandTest {};

// For each whole-body call, a 200 reply padded to one byte past kMaxWholeBodyBytes must fail with
// that call's own error, while the same reply padded to exactly the bound must succeed.
TEST_F(WholeBodyBoundTest, EachCallTakesTheBoundAndRefusesOneBytePast) {
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    JsonValue reply;
    std::function<Result<JsonValue>()> call;
    std::string error;
  };
  const Case cases[] = {
      {"games",
       "GET",
       "/api/v1/desktop/games",
       {{"games", JsonValue::array()}},
       [this] { return games(http(), store); },
       "Invalid games response"},
      {"update check",
       "GET",
       "/downloads/kolva/latest.json",
       {{"version", "0.2.3"}},
       [this] { return check_updates(http(), settings.site_origin); },
       "Could not read release information"},
      {"sign-in start",
       "POST",
       "/api/v1/desktop/device",
       {{"token", "qvt_live_device"}, {"code", "12"}},
       [this] { return begin_login_with(http(), server.origin(), "https://app.example"); },
       "Invalid login response"},
      {"sign-in poll",
       "GET",
       "/api/v1/desktop/device",
       {{"status", "active"}},
       [this] { return poll_login(http(), store); },
       "Invalid login response"},
  };
  // A known connection is saved before each case, so `saved()` afterwards shows whether the
  // refused reply changed anything stored.
  const store::Config previous = connection("key", "qvt_live_previous");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    save(previous);
    // The count of opened URLs before the call; it must be unchanged after a refused sign-in
    // start, which therefore opens no browser page.
    const std::size_t opened_before = opener.opened().size();

    // The padded reply is the case's valid JSON answer made one byte too long, so the failure can
    // only come from the size and not from the content.
    server.route(c.method, c.path, FakeResponse::padded_json(200, c.reply, kMaxWholeBodyBytes + 1));
    auto refused = c.call();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), c.error);
    EXPECT_EQ(saved(), previous);
    EXPECT_EQ(opener.opened().size(), opened_before);

    // The route is replaced with a reply of exactly the bound; a failure here would mean the limit
    // sits one byte too low.
    server.route(c.method, c.path, FakeResponse::padded_json(200, c.reply, kMaxWholeBodyBytes));
    auto answer = c.call();
    EXPECT_TRUE(answer) << answer.error().text();
  }
}

}  // namespace
}  // namespace kolva::net
