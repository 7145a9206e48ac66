// Every network command ends with the factory's text when no client can be built, and sends
// nothing.

#include <gtest/gtest.h>

#include <functional>

#include "net/device_sign_in.h"
#include "net/games_list.h"
#include "net/net_command_fixture.h"
#include "net/update_check.h"

namespace kolva::net {
namespace {

class NetworkClientFailureTest : public NetCommandTest {};

// Each of the four commands, given an environment whose factory fails, must return exactly the
// factory's failure text. The server must see no connection, and the saved token must remain as it
// was.
TEST_F(NetworkClientFailureTest, EveryCommandReportsIt) {
  save(connection("signin", "qvt_live_saved"));
  struct Case {
    const char* name;
    std::function<Result<JsonValue>(const HttpEnvironment&)> command;
  };
  const Case cases[] = {
      {"check_updates",
       [&](const HttpEnvironment& h) { return check_updates(h, settings.site_origin); }},
      {"games", [&](const HttpEnvironment& h) { return games(h, store); }},
      {"poll_login", [&](const HttpEnvironment& h) { return poll_login(h, store); }},
      {"begin_login",
       [&](const HttpEnvironment& h) {
         return begin_login_with(h, server.origin(), server.origin());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each command gets a fresh environment built on the broken factory.
    auto answer = c.command(http_without_client());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text(), "Could not create network client");
  }
  EXPECT_EQ(server.connection_count(), 0u);
  // saved() is dereferenced without a check, so the stored connection must still load after all
  // four commands.
  EXPECT_EQ(saved()->token, "qvt_live_saved");
}

}  // namespace
}  // namespace kolva::net
