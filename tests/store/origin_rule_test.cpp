#include "store/origin_rule.h"

#include <gtest/gtest.h>

#include <string>

namespace kolva::store {
namespace {

constexpr const char* kInvalid = "Invalid server URL";
constexpr const char* kRefused = "Use an HTTPS server origin, or localhost for development";

struct Case {
  const char* name;
  std::string input;
  std::string returned = "";  // for accepted inputs
};

void expect_accepted(const Case& c) {
  SCOPED_TRACE(std::string(c.name) + ": \"" + c.input + "\"");
  const auto result = validate_origin(c.input);
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_EQ(*result, c.returned);
}

void expect_failure(const Case& c, const std::string& error) {
  SCOPED_TRACE(std::string(c.name) + ": \"" + c.input + "\"");
  const auto result = validate_origin(c.input);
  ASSERT_FALSE(result.has_value()) << "accepted as " << *result;
  EXPECT_EQ(result.error().text(), error);
}

TEST(ValidateOrigin, AcceptsHttpsOnAnyHostAndGivesTheTextWithoutTrailingSlashes) {
  const Case cases[] = {
      {"nothing after the host", "https://example.com", "https://example.com"},
      {"one slash", "https://example.com/", "https://example.com"},
      {"port kept", "https://example.com:8443/", "https://example.com:8443"},
      {"default port written out stays", "https://example.com:443/", "https://example.com:443"},
      {"letter case as typed", "HTTPS://EXAMPLE.COM/", "HTTPS://EXAMPLE.COM"},
      {"IPv6 host", "https://[2001:db8::1]/", "https://[2001:db8::1]"},
      {"private IPv4 host", "https://192.168.1.10", "https://192.168.1.10"},
      {"non-ASCII host as typed",
       "https://b\xC3\xBC"
       "cher.example/",
       "https://b\xC3\xBC"
       "cher.example"},
      {"backslash is the path", "https://example.com\\", "https://example.com\\"},
      {"leading space kept", " https://example.com/", " https://example.com"},
      {"tab inside is ignored by the parser", "https://exa\tmple.com/", "https://exa\tmple.com"},
  };
  for (const auto& c : cases) expect_accepted(c);
}

TEST(ValidateOrigin, AcceptsPlainHttpOnlyOnTheLoopbackHostInAnyNotation) {
  const Case cases[] = {
      {"localhost with port", "http://localhost:1420", "http://localhost:1420"},
      {"IPv4 loopback", "http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
      {"IPv6 loopback", "http://[::1]:3000", "http://[::1]:3000"},
      {"upper-case localhost", "http://LOCALHOST/", "http://LOCALHOST"},
      {"shortened dotted loopback", "http://127.1/", "http://127.1"},
      {"loopback as one decimal number", "http://2130706433", "http://2130706433"},
      {"loopback in hex and octal parts", "http://0x7f.0.0.01", "http://0x7f.0.0.01"},
      {"long IPv6 loopback", "http://[0:0:0:0:0:0:0:1]", "http://[0:0:0:0:0:0:0:1]"},
      {"percent-encoded localhost", "http://loc%61lhost", "http://loc%61lhost"},
      {"upper-case scheme", "HTTP://localhost", "HTTP://localhost"},
  };
  for (const auto& c : cases) expect_accepted(c);
}

TEST(ValidateOrigin, RefusesUrlsThatAreNoAcceptableOrigin) {
  const Case cases[] = {
      {"http on a domain", "http://example.com"},
      {"http on a private IPv4 address", "http://192.168.1.10/"},
      {"localhost with a trailing dot", "http://localhost./"},
      {"all-zero IPv4 address", "http://0.0.0.0/"},
      {"other loopback address", "http://127.0.0.2/"},
      {"other scheme", "ftp://example.com/"},
      {"websocket on localhost", "ws://localhost/"},
      {"path segment", "https://example.com/api"},
      {"two slashes", "https://example.com//"},
      {"empty query", "https://example.com/?"},
      {"query", "https://example.com?a=1"},
      {"fragment", "https://example.com/#top"},
      {"empty fragment", "https://example.com#"},
      {"user name", "https://user@example.com/"},
      {"user name and password", "https://user:secret@example.com/"},
      {"password only", "https://:secret@example.com/"},
      {"localhost and a port without a scheme", "localhost:8080"},
      {"file URL", "file:///"},
  };
  for (const auto& c : cases) expect_failure(c, kRefused);
}

TEST(ValidateOrigin, FailsForTextsThatAreNoAbsoluteUrl) {
  const Case cases[] = {
      {"host name alone", "example.com"},
      {"empty text", ""},
      {"only spaces", "   "},
      {"https without host", "https://"},
      {"port beyond 65535", "https://example.com:70000"},
      {"port with a letter", "https://example.com:44a3"},
      {"space in the host", "https://exa mple.com/"},
      {"IPv4 part out of range", "http://127.0.0.256/"},
      {"unclosed IPv6 literal", "http://[::1/"},
      {"user info without host", "https://user@/"},
  };
  for (const auto& c : cases) expect_failure(c, kInvalid);
}

}  // namespace
}  // namespace kolva::store
