// Runs every case without a base URL of the web-platform-tests URL data through url_parse.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "common/json.h"
#include "url/url_parser.h"

namespace kolva::url {
namespace {

const std::filesystem::path kDataFile =
    std::filesystem::path(KOLVA_SHARED_TESTDATA) / "urltestdata.json";

std::string port_text(const Url& url) {
  return url.port ? std::to_string(*url.port) : "";
}

// The URL API's search and hash: empty for an absent and for an empty query or fragment.
std::string with_prefix(char prefix, const std::optional<std::string>& part) {
  return part && !part->empty() ? prefix + *part : "";
}

// The first component that differs from the expectation, or "" when all match.
std::string first_difference(const JsonValue& expected, const Url& url) {
  const std::pair<const char*, std::string> actual[] = {
      {"href", url_serialize(url)},
      {"protocol", url.scheme + ":"},
      {"username", url.username},
      {"password", url.password},
      {"hostname", url.host.value_or("")},
      {"port", port_text(url)},
      {"pathname", url.path},
      {"search", with_prefix('?', url.query)},
      {"hash", with_prefix('#', url.fragment)},
  };
  for (const auto& [key, value] : actual) {
    const std::string want = expected.at(key).get<std::string>();
    if (value != want) return std::string(key) + ": got \"" + value + "\", want \"" + want + "\"";
  }
  return "";
}

TEST(UrlConformance, EveryCaseWithoutBaseMatchesTheStandardsData) {
  std::ifstream file(kDataFile, std::ios::binary);
  // The data lies beside the checkout, not in it. A developer's clone without it skips with
  // this message; CI always has it, so there its absence is a failure, never a quiet skip.
  if (!file) {
    if (std::getenv("CI") != nullptr) FAIL() << "conformance data not found at " << kDataFile;
    GTEST_SKIP() << "conformance data not found at " << kDataFile << "; skipped";
  }
  std::stringstream text;
  text << file.rdbuf();
  const auto data = json_parse(text.str());
  ASSERT_TRUE(data.has_value()) << data.error().text();

  int cases = 0;
  int passed = 0;
  for (const JsonValue& item : *data) {
    if (!item.is_object() || !item.at("base").is_null()) continue;
    const std::string input = item.at("input").get<std::string>();
    SCOPED_TRACE("input: " + input);
    ++cases;
    const auto url = url_parse(input);
    if (item.value("failure", false)) {
      EXPECT_FALSE(url.has_value()) << "parsed as " << url_serialize(*url);
      passed += url.has_value() ? 0 : 1;
      continue;
    }
    if (!url) {
      ADD_FAILURE() << "failed with " << url.error().text();
      continue;
    }
    const std::string difference = first_difference(item, *url);
    EXPECT_EQ(difference, "");
    passed += difference.empty() ? 1 : 0;
  }
  std::cout << "URL conformance: " << passed << " of " << cases << " cases without a base pass\n";
  RecordProperty("passed", passed);
  RecordProperty("cases", cases);
  EXPECT_GT(cases, 500);
}

}  // namespace
}  // namespace kolva::url
