// check_updates against a fake download site.

#include "net/update_check.h"

#include <gtest/gtest.h>

#include "net/net_command_fixture.h"

namespace kolva::net {
namespace {

using fakes::FakeResponse;

// Derives from NetCommandTest, which supplies the fake `server`, the `http()` client and the
// `settings` whose `site_origin` the update check reads its manifest from.
class UpdateCheckTest : public NetCommandTest {
 protected:
  // Each case routes its own reply to the manifest path just before calling check_updates, so the
  // answer it checks comes from that case's manifest.
  void serve_manifest(FakeResponse reply) {
    server.route("GET", "/downloads/kolva/latest.json", std::move(reply));
  }
};

// The expected `available` values show a plain text comparison with the running "0.2.3": only an
// identical string gives false, and a lower version, surrounding white space, a leading "v" or an
// empty string all count as an update.
TEST_F(UpdateCheckTest, AvailableIsAPlainTextInequality) {
  struct Case {
    const char* name;
    JsonValue version;
    bool available;
  };
  const Case cases[] = {
      {"the same version", "0.2.3", false},      {"a higher version", "0.2.4", true},
      {"a lower version", "0.2.2", true},        {"surrounded by white space", " 0.2.3\n", true},
      {"with a leading letter", "v0.2.3", true}, {"empty", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The extra `notes` array plays no part in the answer; only `version` is read.
    serve_manifest(FakeResponse::json(200, {{"version", c.version}, {"notes", {1, 2}}}));
    auto status = check_updates(http(), settings.site_origin);
    ASSERT_TRUE(status) << status.error().text();
    // `latest` echoes the manifest's string unchanged, white space and empty text included, while
    // `current` stays "0.2.3" in every case.
    EXPECT_EQ(*status,
              (JsonValue{{"available", c.available}, {"current", "0.2.3"}, {"latest", c.version}}));
  }
}

TEST_F(UpdateCheckTest, AnswerIsWrittenWithSortedKeys) {
  serve_manifest(FakeResponse::json(200, {{"version", "0.2.3"}}));
  auto status = check_updates(http(), settings.site_origin);
  ASSERT_TRUE(status);
  // The compact dump lists the keys alphabetically (available, current, latest), whatever order
  // they were built in.
  EXPECT_EQ(*dump_compact(*status), R"({"available":false,"current":"0.2.3","latest":"0.2.3"})");
}

TEST_F(UpdateCheckTest, ManifestRequestCarriesNothingOfOurOwn) {
  serve_manifest(FakeResponse::json(200, {{"version", "0.2.3"}}));
  ASSERT_TRUE(check_updates(http(), settings.site_origin));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/downloads/kolva/latest.json");
  auto names = requests[0].header_names();
  std::sort(names.begin(), names.end());
  // Only `accept` and `host` reach the site: no cookie, authorization or other header is sent with
  // the manifest request.
  EXPECT_EQ(names, (std::vector<std::string>{"accept", "host"}));
  EXPECT_EQ(requests[0].body, "");
}

TEST_F(UpdateCheckTest, Failures) {
  struct Case {
    const char* name;
    FakeResponse reply;
    std::string error;
  };
  // A 302 whose Location points back at the very manifest URL: the check still fails with the
  // status text, so it does not follow the redirect.
  FakeResponse moved = FakeResponse::text(302, "");
  moved.headers.emplace_back("Location", server.url("/downloads/kolva/latest.json"));
  // Three kinds of error: JSON without a string `version` gives "Missing release version", a body
  // that is not JSON gives "Could not read release information", and a non-200 status gives that
  // status's own text.
  const Case cases[] = {
      {"version as a number", FakeResponse::json(200, {{"version", 0.3}}),
       "Missing release version"},
      {"no version", FakeResponse::json(200, {{"latest", "0.2.4"}}), "Missing release version"},
      {"version null", FakeResponse::json(200, {{"version", nullptr}}), "Missing release version"},
      {"manifest no object", FakeResponse::json(200, {"0.2.4"}), "Missing release version"},
      {"empty body", FakeResponse::text(200, ""), "Could not read release information"},
      {"HTML page", FakeResponse::text(200, "<html><body>Oops</body></html>", "text/html"),
       "Could not read release information"},
      {"not found", FakeResponse::text(404, "missing"), status_text(404)},
      {"moved permanently", FakeResponse::text(301, ""), status_text(301)},
      {"found elsewhere", moved, status_text(302)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve_manifest(c.reply);
    auto status = check_updates(http(), settings.site_origin);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(), c.error);
  }
}

}  // namespace
}  // namespace kolva::net
