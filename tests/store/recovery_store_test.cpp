#include "store/recovery_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory/memory_credential_store.h"

namespace kolva::store {
namespace {

using Op = platform::memory::MemoryCredentialStore::Operation;

constexpr char kService[] = "io.quorvantis.kolva";
const std::string kAstral = "\xf0\x9f\x90\xa6";  // one character, two UTF-16 code units

// A record whose text has exactly `characters` characters: 27 of structure plus the token.
PendingRequest record_of(std::size_t characters) {
  return {std::string(characters - 27, 't'), JsonValue()};
}

PendingRequest sample_request(std::string question) {
  return {"qvt_live_token", JsonValue{{"conversationId", nullptr},
                                      {"gameId", "g-1"},
                                      {"question", std::move(question)},
                                      {"requestId", "7f2c4a10-0000-4000-8000-000000000000"}}};
}

class RecoveryStore : public ::testing::Test {
 protected:
  std::optional<std::string> entry(const std::string& name) const {
    return store_.peek(kService, name);
  }
  void put(const std::string& name, std::string text) { store_.put(kService, name, text); }
  std::optional<RecoveryIndex> index() {
    auto loaded = load_recovery_index(store_);
    EXPECT_TRUE(loaded.has_value()) << loaded.error().text();
    return loaded ? *loaded : std::nullopt;
  }
  std::string part_name(const RecoveryIndex& index, std::uint64_t n) const {
    return "recovery-" + index.generation + "-" + std::to_string(n);
  }
  std::vector<std::string> parts_of(const RecoveryIndex& index) const {
    std::vector<std::string> parts;
    for (std::uint64_t n = 0; n < index.parts; ++n) parts.push_back(*entry(part_name(index, n)));
    return parts;
  }
  // "loaded", "none" or the error's text.
  std::string load_error() {
    auto loaded = load_pending_request(store_);
    if (!loaded) return loaded.error().text();
    return loaded->has_value() ? "loaded" : "none";
  }
  std::size_t calls_of(Op op) const {
    std::size_t count = 0;
    for (const auto& call : store_.calls()) count += call.operation == op ? 1 : 0;
    return count;
  }

  platform::memory::MemoryCredentialStore store_;
};

TEST_F(RecoveryStore, AnEmptyStoreHoldsNoneAndTheFirstSaveDeletesNothing) {
  EXPECT_EQ(*load_recovery_index(store_), std::nullopt);
  EXPECT_EQ(*load_pending_request(store_), std::nullopt);
  const auto record = sample_request("How did the playtest go?");
  ASSERT_TRUE(save_pending_request(store_, record).has_value());
  EXPECT_EQ(calls_of(Op::remove), 0u);
  auto saved = index();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->parts, 1u);
  EXPECT_EQ(store_.entry_names(kService),
            (std::vector<std::string>{"pending-request", part_name(*saved, 0)}));
  EXPECT_EQ(*entry("pending-request"),
            "{\"generation\":\"" + saved->generation + "\",\"parts\":1}");
  EXPECT_EQ(*load_pending_request(store_), record);
}

TEST_F(RecoveryStore, CutsTheTextEvery500CharactersNeverInsideOne) {
  std::string astral_part;
  for (int i = 0; i < 500; ++i) astral_part += kAstral;
  struct Case {
    const char* name;
    PendingRequest record;
    std::vector<std::size_t> part_bytes;
  } cases[] = {
      {"shortest record", record_of(27), {27}},
      {"500 characters", record_of(500), {500}},
      {"501 characters", record_of(501), {500, 1}},
      // The prefix {"token":" has 10 characters, the suffix ","request":null} 17.
      {"a part of 500 astral characters",
       {std::string(490, 'a') + astral_part, JsonValue()},
       {500, 2000, 17}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(save_pending_request(store_, c.record).has_value());
    auto saved = index();
    ASSERT_TRUE(saved.has_value());
    std::vector<std::size_t> bytes;
    for (const auto& part : parts_of(*saved)) bytes.push_back(part.size());
    EXPECT_EQ(bytes, c.part_bytes);
    EXPECT_EQ(*load_pending_request(store_), c.record);
  }
  EXPECT_EQ(*entry(part_name(*index(), 1)), astral_part);  // 1,000 UTF-16 code units
}

TEST_F(RecoveryStore, NamesPartsInDecimalWithoutLeadingZeros) {
  ASSERT_TRUE(save_pending_request(store_, record_of(5001)).has_value());
  auto saved = index();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->parts, 11u);
  for (const char* n : {"0", "9", "10"}) {
    EXPECT_TRUE(entry("recovery-" + saved->generation + "-" + n).has_value()) << n;
  }
  EXPECT_FALSE(entry("recovery-" + saved->generation + "-00").has_value());
  EXPECT_FALSE(entry("recovery-" + saved->generation + "-11").has_value());
}

TEST_F(RecoveryStore, ChecksTheIndexOnReading) {
  const std::string g100(100, 'a');
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  } cases[] = {
      {"generation of 100 characters", R"({"generation":")" + g100 + R"(","parts":1})", true},
      {"generation of 101 characters", R"({"generation":")" + g100 + R"(a","parts":1})", false},
      {"empty generation", R"({"generation":"","parts":1})", false},
      {"generation with a dot", R"({"generation":"a.b","parts":1})", false},
      {"generation with a non-ASCII letter", R"({"generation":"\u00e9","parts":1})", false},
      {"hyphen and underscore", R"({"generation":"A-z_9","parts":1})", true},
      {"escaped generation", R"({"generation":"\u0041b","parts":1})", true},
      {"0 parts", R"({"generation":"g","parts":0})", false},
      {"256 parts", R"({"generation":"g","parts":256})", true},
      {"257 parts", R"({"generation":"g","parts":257})", false},
      {"parts with a fraction", R"({"generation":"g","parts":1.0})", false},
      {"parts as a string", R"({"generation":"g","parts":"1"})", false},
      {"negative parts", R"({"generation":"g","parts":-1})", false},
      {"extra key", R"({"generation":"g","x":{"parts":[]},"parts":1})", true},
      {"parts twice", R"({"generation":"g","parts":1,"parts":1})", false},
      {"without generation", R"({"parts":1})", false},
      {"array form", R"(["g",2])", true},
      {"array of three", R"(["g",2,3])", false},
      {"trailing character", R"({"generation":"g","parts":1}x)", false},
      {"white space around", " \n{\"generation\":\"g\",\"parts\":1}\r\n\t", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put("pending-request", c.text);
    auto loaded = load_recovery_index(store_);
    EXPECT_EQ(loaded.has_value(), c.valid);
    if (!c.valid) {
      EXPECT_EQ(loaded.error().text(), "Recovery index is invalid");
      EXPECT_EQ(load_error(), "Recovery index is invalid");
      EXPECT_EQ(save_pending_request(store_, record_of(30)).error().text(),
                "Recovery index is invalid");
    }
  }
}

TEST_F(RecoveryStore, LoadsOnlyCompleteWellFormedParts) {
  struct Case {
    const char* name;
    std::vector<std::string> parts;  // "<absent>" for a part that is not stored
    std::string outcome;
  } cases[] = {
      {"three parts", {R"({"token":"a",)", R"("request":{"b")", ":[1]}}"}, "loaded"},
      {"missing middle part",
       {R"({"token":"a",)", "<absent>", ":[1]}}"},
       "Recovery data is incomplete; do not resend an uncertain paid question"},
      {"null request", {R"({"token":"a","request":null})", "", ""}, "loaded"},
      {"without request", {R"({"token":"a"})", "", ""}, "Recovery data is invalid"},
      {"request twice",
       {R"({"token":"a","request":1,)", R"("request":2})", ""},
       "Recovery data is invalid"},
      {"array form", {R"(["a",)", R"({"b":[1]})", "]"}, "loaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& name : store_.entry_names(kService)) store_.erase(kService, name);
    put("pending-request", R"({"generation":"g","parts":3})");
    for (std::size_t n = 0; n < c.parts.size(); ++n) {
      if (c.parts[n] != "<absent>") put("recovery-g-" + std::to_string(n), c.parts[n]);
    }
    put("recovery-g-3", "ignored, as the index names three parts");
    EXPECT_EQ(load_error(), c.outcome);
  }
}

TEST_F(RecoveryStore, TwoSavesUseTwoGenerationsAndTheFirstPartsGo) {
  ASSERT_TRUE(save_pending_request(store_, record_of(1200)).has_value());
  const auto first = *index();
  const auto second_record = sample_request("And the retention?");
  ASSERT_TRUE(save_pending_request(store_, second_record).has_value());
  const auto second = *index();
  EXPECT_NE(first.generation, second.generation);
  EXPECT_EQ(store_.entry_names(kService),
            (std::vector<std::string>{"pending-request", part_name(second, 0)}));

  // Left-overs that cannot be deleted are not reported.
  store_.fail_when([](const auto& call) { return call.operation == Op::remove; });
  const auto third_record = sample_request("A third question");
  ASSERT_TRUE(save_pending_request(store_, third_record).has_value());
  store_.reset_calls();
  EXPECT_TRUE(entry(part_name(second, 0)).has_value());
  EXPECT_EQ(*load_pending_request(store_), third_record);
}

TEST_F(RecoveryStore, AFailedPartWriteRemovesTheNewSetAndKeepsTheOldRecord) {
  const auto old_record = sample_request("The old question");
  ASSERT_TRUE(save_pending_request(store_, old_record).has_value());
  const auto before = store_.snapshot();
  for (int failing_part = 0; failing_part < 3; ++failing_part) {
    SCOPED_TRACE(failing_part);
    int writes = 0;
    store_.fail_when(
        [&](const auto& call) { return call.operation == Op::write && writes++ == failing_part; });
    EXPECT_EQ(save_pending_request(store_, record_of(1400)).error().text(),
              "Could not save request for recovery");
    store_.reset_calls();
    EXPECT_EQ(store_.snapshot(), before);
    EXPECT_EQ(*load_pending_request(store_), old_record);
  }
}

TEST_F(RecoveryStore, FailuresGiveTheirTexts) {
  const auto old_record = sample_request("The old question");
  ASSERT_TRUE(save_pending_request(store_, old_record).has_value());
  auto fail = [this](Op op, std::string name_part) {
    store_.fail_when([op, name_part](const auto& call) {
      return call.operation == op && call.name.find(name_part) != std::string::npos;
    });
  };
  struct Case {
    const char* name;
    Op op;
    const char* entry;
    std::string load;
    std::string save;
  } cases[] = {
      {"index cannot be opened", Op::open, "pending-request", "Recovery store unavailable",
       "Recovery store unavailable"},
      {"index cannot be read", Op::read, "pending-request", "Could not read request recovery data",
       "Could not read request recovery data"},
      {"part cannot be opened", Op::open, "recovery-", "Recovery store unavailable",
       "Recovery store unavailable"},
      {"part cannot be read", Op::read, "recovery-",
       "Recovery data is incomplete; do not resend an uncertain paid question", "saved"},
      {"index cannot be written", Op::write, "pending-request", "loaded",
       "Could not save recovery index"},
  };
  auto current = old_record;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = store_.snapshot();
    fail(c.op, c.entry);
    EXPECT_EQ(load_error(), c.load);
    auto saved = save_pending_request(store_, record_of(600));
    EXPECT_EQ(saved ? "saved" : saved.error().text(), c.save);
    store_.reset_calls();
    if (saved) {
      current = record_of(600);
    } else {
      // Nothing of the old record changed, no new part is left, and the old record loads.
      EXPECT_EQ(store_.snapshot(), before);
    }
    EXPECT_EQ(*load_pending_request(store_), current);
  }
}

TEST_F(RecoveryStore, ARecordTheReadersWouldRefuseIsNotSaved) {
  const auto old_record = sample_request("The old question");
  ASSERT_TRUE(save_pending_request(store_, old_record).has_value());
  store_.reset_calls();
  EXPECT_EQ(save_pending_request(store_, record_of(128'001)).error().text(),
            "Could not save request for recovery");
  EXPECT_EQ(calls_of(Op::write), 0u);
  EXPECT_EQ(*load_pending_request(store_), old_record);

  const auto largest = record_of(128'000);
  ASSERT_TRUE(save_pending_request(store_, largest).has_value());
  EXPECT_EQ(index()->parts, 256u);
  EXPECT_EQ(*load_pending_request(store_), largest);
}

TEST_F(RecoveryStore, ARecordIsRecoverableExactlyWhenTheSaveWouldTakeIt) {
  EXPECT_TRUE(check_recoverable(record_of(128'000)));
  EXPECT_FALSE(check_recoverable(record_of(128'001)));
  // Characters, not bytes, count: 500 four-byte characters fill one part.
  PendingRequest astral{"", JsonValue(std::string())};
  for (int i = 0; i < 127'900; ++i) astral.token += kAstral;
  EXPECT_TRUE(check_recoverable(astral));
  // A record that cannot be written at all is the save's failure to report.
  EXPECT_TRUE(check_recoverable({"\xff", JsonValue()}));
  EXPECT_TRUE(store_.calls().empty());
}

TEST_F(RecoveryStore, ClearingDeletesTheIndexThenEveryPartAndNothingElse) {
  put("connection", "{}");
  ASSERT_TRUE(save_pending_request(store_, record_of(1'200)).has_value());
  ASSERT_EQ(index()->parts, 3u);
  ASSERT_TRUE(clear_pending_request(store_).has_value());
  EXPECT_EQ(store_.entry_names(kService), std::vector<std::string>{"connection"});
  EXPECT_EQ(load_error(), "none");
  // Nothing stored: nothing to do.
  EXPECT_TRUE(clear_pending_request(store_).has_value());
}

TEST_F(RecoveryStore, AClearThatCannotDeleteTheIndexFailsAndTheQuestionStays) {
  const auto record = sample_request("Still asked");
  ASSERT_TRUE(save_pending_request(store_, record).has_value());
  store_.fail_when([](const auto& call) { return call.operation == Op::remove; });
  EXPECT_EQ(clear_pending_request(store_).error().text(), "Could not clear recovery data");
  EXPECT_EQ(*load_pending_request(store_), record);
  // A part that cannot be deleted is left behind, but the question no longer loads.
  store_.fail_when([](const auto& call) {
    return call.operation == Op::remove && call.name.starts_with("recovery-");
  });
  ASSERT_TRUE(clear_pending_request(store_).has_value());
  EXPECT_EQ(load_error(), "none");
}

TEST_F(RecoveryStore, ATextThatIsNoUtf8CannotBeEncoded) {
  EXPECT_EQ(save_pending_request(store_, {"\xff", JsonValue()}).error().text(),
            "Could not encode recovery");
  EXPECT_EQ(save_pending_request(store_, {"", JsonValue(std::string("\xc3"))}).error().text(),
            "Could not encode recovery");
  EXPECT_TRUE(store_.entry_names(kService).empty());
}

}  // namespace
}  // namespace kolva::store
