/*
 * Tests for keeping Config in one credential store entry as JSON, using MemoryCredentialStore.
 * store_connection writes an object with the seven string keys in a fixed order. load_connection
 * accepts that text with keys in any order, blanks, unknown keys or a seven-element array, and
 * reports any other text as an invalid saved connection. Failing store operations each map to a
 * user text. The later tests call the argument readers and the key lookup directly.
 */
#include "store/connection_record.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/memory/memory_credential_store.h"
#include "store/connection_store.h"

namespace kolva::store {
namespace {

// All seven fields empty; the next test checks its length of 87.
constexpr const char* kEmptyText =
    R"({"base":"","dashboard":"","mode":"","token":"","providerKey":"","mcpKey":"","model":""})";

// The constructor takes the fields in key order: base, dashboard, mode, token, providerKey,
// mcpKey, model.
const Config kSample{"https://api.example.com",
                     "https://app.example.com",
                     "byok",
                     "",
                     "sk-provider",
                     "qv_mcp_key",
                     "claude-model"};

constexpr const char* kSampleText =
    R"({"base":"https://api.example.com","dashboard":"https://app.example.com","mode":"byok",)"
    R"("token":"","providerKey":"sk-provider","mcpKey":"qv_mcp_key","model":"claude-model"})";

// put writes raw text straight into the entry and stored peeks at it, both bypassing the code
// under test.
class ConnectionStore : public ::testing::Test {
 protected:
  void put(std::string text) { store_.put("io.quorvantis.kolva", "connection", std::move(text)); }
  std::optional<std::string> stored() const {
    return store_.peek("io.quorvantis.kolva", "connection");
  }
  // A successful load is written back out, so one comparison with kSampleText checks every field.
  // Errors become "error: " plus their text.
  std::string load_outcome() {
    auto loaded = load_connection(store_);
    if (!loaded) return "error: " + loaded.error().text();
    auto text = config_to_json(*loaded);
    return text ? *text : "unwritable";
  }

  platform::memory::MemoryCredentialStore store_;
};

// Writing the empty Config gives exactly kEmptyText, and loading it gives the empty Config back.
TEST_F(ConnectionStore, TheEmptyRecordIs87CharactersBothWays) {
  EXPECT_EQ(std::string(kEmptyText).size(), 87u);
  ASSERT_TRUE(store_connection(store_, Config{}).has_value());
  EXPECT_EQ(stored(), kEmptyText);
  auto loaded = load_connection(store_);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded, Config{});
}

// Unknown keys are skipped whatever their value, even 100 nested arrays. A "base" inside an
// unknown object does not count as the top-level one.
TEST_F(ConnectionStore, LoadsStoredTextsThatKeepTheRules) {
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"as written", kSampleText},
      {"keys in another order",
       R"({"model":"claude-model","mcpKey":"qv_mcp_key","providerKey":"sk-provider","token":"",)"
       R"("mode":"byok","dashboard":"https://app.example.com","base":"https://api.example.com"})"},
      {"white space and line feeds around",
       "\n\r\n { \"base\" : \"https://api.example.com\",\t\"dashboard\":\"https://app.example.com\""
       ",\n\"mode\":\"byok\",\"token\":\"\",\"providerKey\":\"sk-provider\",\"mcpKey\":"
       "\"qv_mcp_key\",\"model\":\"claude-model\" } \n"},
      {"unknown keys anywhere, deeply nested",
       "{\"a\":{\"base\":1},\"base\":\"https://api.example.com\",\"n\":" + std::string(100, '[') +
           std::string(100, ']') +
           R"(,"dashboard":"https://app.example.com","mode":"byok","token":"",)"
           R"("providerKey":"sk-provider","mcpKey":"qv_mcp_key","model":"claude-model","z":null})"},
      {"array form",
       R"(["https://api.example.com","https://app.example.com","byok","","sk-provider",)"
       R"("qv_mcp_key","claude-model"])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(c.text);
    EXPECT_EQ(load_outcome(), kSampleText);
  }
}

// The reader is strict. It refuses a wrong key case, a repeated key even with the same value, and
// a non-string value. It also refuses any array length but seven, text after the record, an empty
// entry and a bare string. An unclosed run of a million brackets must end in the same error.
TEST_F(ConnectionStore, TextsThatBreakTheRulesAreASavedInvalidConnection) {
  const std::string seven = R"("a","b","c","d","e","f","g")";
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"Base instead of base",
       R"({"Base":"","dashboard":"","mode":"","token":"","providerKey":"","mcpKey":"","model":""})"},
      {"mode twice with the same value",
       R"({"base":"","dashboard":"","mode":"key","mode":"key","token":"","providerKey":"",)"
       R"("mcpKey":"","model":""})"},
      {"null field",
       R"({"base":null,"dashboard":"","mode":"","token":"","providerKey":"","mcpKey":"","model":""})"},
      {"number field",
       R"({"base":"","dashboard":"","mode":"","token":5,"providerKey":"","mcpKey":"","model":""})"},
      {"boolean field",
       R"({"base":"","dashboard":"","mode":"","token":"","providerKey":"","mcpKey":"","model":true})"},
      {"six elements", R"(["a","b","c","d","e","f"])"},
      {"eight elements", "[" + seven + ",\"h\"]"},
      {"character after the brace", std::string(kEmptyText) + ";"},
      {"second record", std::string(kEmptyText) + kEmptyText},
      {"empty", ""},
      {"a string", R"("connection")"},
      {"a million brackets", std::string(1'000'000, '[')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(c.text);
    EXPECT_EQ(load_outcome(), "error: Saved connection is invalid");
  }
}

TEST_F(ConnectionStore, TextsComeBackUnchanged) {
  Config config = kSample;
  config.token = "quote \" backslash \\ slash / tab \t nul " + std::string(1, '\0') + " \x1f";
  config.model = "v\xc3\xa9ssik \xf0\x9f\x90\xa6 \xe6\x97\xa5\xe6\x9c\xac";
  ASSERT_TRUE(store_connection(store_, config).has_value());
  EXPECT_NE(stored()->find(R"(quote \" backslash \\ slash / tab \t nul \u0000 \u001f)"),
            std::string::npos);
  auto loaded = load_connection(store_);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded, config);
}

// 87 characters of the empty record plus a token of 1193 reach the limit of 1280 exactly. One more
// character is refused, and the entry still holds the 1280-character record.
TEST_F(ConnectionStore, ARecordTooLongForOneEntryIsRefusedAndThePreviousOneStays) {
  ASSERT_TRUE(store_connection(store_, kSample).has_value());
  Config config;
  config.token = std::string(1280 - 87, 'x');  // the text form is exactly 1,280 units
  ASSERT_TRUE(store_connection(store_, config).has_value());
  EXPECT_EQ(stored()->size(), 1280u);
  config.token += 'x';
  auto refused = store_connection(store_, config);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "Could not save to the credential store");
  config.token.pop_back();
  EXPECT_EQ(*load_connection(store_), config);
}

// No entry and a failed read both ask the user to connect first, while a failed open means the
// store is unavailable. After reset_calls the store stops failing, as the later kSampleText load
// shows. A Config that cannot be written as JSON is refused as invalid settings before the entry
// changes. A stored "\xff" reads as no connection rather than an invalid one.
TEST_F(ConnectionStore, FailuresGiveTheirTexts) {
  using Op = platform::memory::MemoryCredentialStore::Operation;
  auto failing = [this](Op op) {
    store_.fail_when([op](const auto& call) { return call.operation == op; });
  };
  EXPECT_EQ(load_outcome(), "error: Connect your kolva first");

  ASSERT_TRUE(store_connection(store_, kSample).has_value());
  failing(Op::read);
  EXPECT_EQ(load_outcome(), "error: Connect your kolva first");
  failing(Op::open);
  EXPECT_EQ(load_outcome(), "error: Credential store unavailable");
  EXPECT_EQ(store_connection(store_, kSample).error().text(), "Credential store unavailable");
  EXPECT_EQ(connection_entry(store_).error().text(), "Credential store unavailable");
  failing(Op::write);
  EXPECT_EQ(store_connection(store_, Config{}).error().text(),
            "Could not save to the credential store");
  store_.reset_calls();

  Config unwritable;
  unwritable.model = "\xff";
  EXPECT_EQ(store_connection(store_, unwritable).error().text(), "Invalid settings");
  EXPECT_EQ(load_outcome(), kSampleText);
  store_.put("io.quorvantis.kolva", "connection", "\xff");
  EXPECT_EQ(load_outcome(), "error: Connect your kolva first");
}

// The argument reader's messages reach the page inside the argument error.
TEST(ConfigArgument, ReadsObjectsAndArraysWithTheReadersMessages) {
  struct Case {
    const char* name;
    const char* json;
    std::string outcome;
  } cases[] = {
      {"object", kSampleText, kSampleText},
      {"array",
       R"(["https://api.example.com","https://app.example.com","byok","","sk-provider",)"
       R"("qv_mcp_key","claude-model"])",
       kSampleText},
      {"object without model",
       R"({"base":"","dashboard":"","mode":"","token":"","providerKey":"","mcpKey":""})",
       "missing field `model`"},
      {"number", "5", "invalid type: integer `5`, expected struct Config"},
      {"null", "null", "invalid type: null, expected struct Config"},
      {"string", R"("x\"y")", R"(invalid type: string "x\"y", expected struct Config)"},
      {"field as number", R"({"base":1})", "invalid type: integer `1`, expected a string"},
      {"field as object", R"(["",{}])", "invalid type: map, expected a string"},
      {"field as float", R"(["",-1.5])", "invalid type: floating point `-1.5`, expected a string"},
      {"field as boolean", R"({"model":false})",
       "invalid type: boolean `false`, expected a string"},
      {"six elements", R"(["","","","","",""])",
       "invalid length 6, expected struct Config with 7 elements"},
      {"eight elements", R"(["","","","","","","",""])",
       "invalid length 8, expected fewer elements in array"},
  };
  // Arrays go to the array reader and everything else to the map reader. A six-element array is
  // reported as too short against the seven fields, and an eight-element one as having too many
  // elements.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const JsonValue value = JsonValue::parse(c.json);
    auto read = value.is_array() ? config_from_json_array(value) : config_from_json_map(value);
    std::string outcome = read ? *config_to_json(*read) : read.error().text();
    EXPECT_EQ(outcome, c.outcome);
  }
}

// Names must match a key exactly: no other case, spelling or surrounding blanks.
TEST(ConfigField, KnowsExactlyTheSevenKeys) {
  EXPECT_EQ(config_field_from_name("base"), ConfigField::base);
  EXPECT_EQ(config_field_from_name("providerKey"), ConfigField::providerKey);
  EXPECT_EQ(config_field_from_name("model"), ConfigField::model);
  for (const char* other : {"Base", "providerkey", "provider_key", "", "base "}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(config_field_from_name(other), std::nullopt);
  }
}

}  // namespace
}  // namespace kolva::store
