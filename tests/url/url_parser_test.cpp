// What the conformance data does not show: absent against empty parts, ill-formed UTF-8, and
// inputs whose size could overflow or slow a careless parser.

#include "url/url_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace kolva::url {
namespace {

TEST(UrlParse, TellsAbsentQueryAndFragmentFromEmptyOnes) {
  struct Case {
    const char* input;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
  } cases[] = {
      {"https://example.com", std::nullopt, std::nullopt},
      {"https://example.com/?", "", std::nullopt},
      {"https://example.com/#", std::nullopt, ""},
      {"https://example.com/?#", "", ""},
      {"https://example.com/?a b#c d", "a%20b", "c%20d"},
      {"sc:opaque?#", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto url = url_parse(c.input);
    ASSERT_TRUE(url.has_value()) << url.error().text();
    EXPECT_EQ(url->query, c.query);
    EXPECT_EQ(url->fragment, c.fragment);
  }
}

TEST(UrlParse, GivesEveryComponentAsTheStandardSerialisesIt) {
  struct Case {
    const char* input;
    Url url;
  } cases[] = {
      {"HTTPS://User:Pa%20ss@EXAMPLE.com:8443/a/../b/./c?q#f",
       {"https", "User", "Pa%20ss", "example.com", 8443, "/b/c", "q", "f"}},
      {"http://h:80", {"http", "", "", "h", std::nullopt, "/", std::nullopt, std::nullopt}},
      {"localhost:8080",
       {"localhost", "", "", std::nullopt, std::nullopt, "8080", std::nullopt, std::nullopt}},
      {"sc://", {"sc", "", "", "", std::nullopt, "", std::nullopt, std::nullopt}},
      {"file://localhost/C|/x",
       {"file", "", "", "", std::nullopt, "/C:/x", std::nullopt, std::nullopt}},
      {"http://[0:0:0:0:0:ffff:7f00:1]/",
       {"http", "", "", "[::ffff:7f00:1]", std::nullopt, "/", std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto url = url_parse(c.input);
    ASSERT_TRUE(url.has_value()) << url.error().text();
    EXPECT_EQ(*url, c.url);
  }
}

TEST(UrlParse, ReadsIllFormedUtf8AsReplacementCharacters) {
  const auto in_path = url_parse("https://example.com/\xFF\xE2\x82");
  ASSERT_TRUE(in_path.has_value()) << in_path.error().text();
  EXPECT_EQ(in_path->path, "/%EF%BF%BD%EF%BF%BD");

  // U+FFFD is no valid domain code point.
  const auto in_host = url_parse("https://exa\xC3mple.com/");
  ASSERT_FALSE(in_host.has_value());
  EXPECT_EQ(in_host.error().text(), "domain-to-ASCII");
}

TEST(UrlParse, NamesTheRuleThatMadeParsingFail) {
  struct Case {
    const char* input;
    const char* error;
  } cases[] = {
      {"example.com", "missing-scheme-non-relative-URL"},
      {"https://example.com:65536/", "port-out-of-range"},
      {"https://example.com:1x/", "port-invalid"},
      {"https://user@/", "host-missing"},
      {"https://a b/", "domain-invalid-code-point"},
      {"sc://a b/", "host-invalid-code-point"},
      {"http://1.2.3.4.5/", "IPv4-too-many-parts"},
      {"http://[1::2::3]/", "IPv6-multiple-compression"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto url = url_parse(c.input);
    ASSERT_FALSE(url.has_value());
    EXPECT_EQ(url.error().text(), c.error);
  }
}

TEST(UrlParse, CopesWithNumbersAndPathsOfAnyLength) {
  // A port with thousands of leading zeros is still port 80, the default.
  const auto port = url_parse("http://h:" + std::string(10000, '0') + "80/");
  ASSERT_TRUE(port.has_value()) << port.error().text();
  EXPECT_EQ(port->port, std::nullopt);

  // IPv4 numbers far beyond 64 bits are out of range, not wrapped around.
  for (const std::string& host : {std::string(1000, '9'), "0x" + std::string(1000, 'f'),
                                  "0" + std::string(1000, '7'), "1." + std::string(30, '9')}) {
    SCOPED_TRACE(host);
    const auto url = url_parse("http://" + host + "/");
    ASSERT_FALSE(url.has_value());
    EXPECT_EQ(url.error().text(), "IPv4-out-of-range-part");
  }

  // Half a million segments, then as many ".." again.
  std::string path;
  for (int i = 0; i < 500000; ++i) path += "/a";
  for (int i = 0; i < 500000; ++i) path += "/..";
  const auto url = url_parse("https://example.com" + path + "/end");
  ASSERT_TRUE(url.has_value()) << url.error().text();
  EXPECT_EQ(url->path, "/end");
}

TEST(UrlSerialize, GivesTextThatParsesBackToTheSameUrl) {
  for (const char* input :
       {"https://u:p@EXAMPLE.com:8443/a/%2e%2E/b?q#f", "web+demo:/.//not-a-host/", "sc:/..//p",
        "non-special:opaque  ?hi", "sc: x #", "file://host/C|/x", "http://[::ffff:1.2.3.4]/",
        "sc://%C3%A9/", "https://x/?#"}) {
    SCOPED_TRACE(input);
    const auto url = url_parse(input);
    ASSERT_TRUE(url.has_value()) << url.error().text();
    const std::string text = url_serialize(*url);
    const auto again = url_parse(text);
    ASSERT_TRUE(again.has_value()) << text << ": " << again.error().text();
    EXPECT_EQ(*again, *url) << text;
  }
}

}  // namespace
}  // namespace kolva::url
