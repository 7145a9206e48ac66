/*
 * Runs one contract suite against each credential backend, the in-memory store and the platform's
 * system store, through the free functions credential_entry_new, credential_set_password,
 * credential_get_password and credential_delete, and then tests the fault controls of the
 * in-memory store. Each parameterized test gets a fresh store from its Backend factory in SetUp
 * and a random service name, so tests and runs against a real keyring do not share entries. A read
 * separates an absent entry (a successful result holding nullopt) from a failure (an error
 * result). The fault tests count store calls and pick which of them fail with reset_calls,
 * fail_call, fail_when and stop_after.
 */
#include "platform/credential_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/memory/memory_credential_store.h"
#ifdef _WIN32
#include "platform/windows/credential_manager_store.h"
#else
#include "platform/secret/secret_credential_store.h"
#endif
#include "platform/uuid.h"

namespace kolva::platform {
namespace {

// The same behaviour is asked of every backend: the in-memory one and the system's store (the
// keyring on Linux, the Credential Manager on Windows).
struct Backend {
  // Chooses the skip rule in SetUp and becomes the parameter suffix of the test names.
  const char* name;
  // Called once per test in SetUp, so no store is shared between tests.
  std::function<std::unique_ptr<CredentialStore>()> make;
};

class CredentialStoreContract : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    // The keyring backend needs a D-Bus session bus; without DBUS_SESSION_BUS_ADDRESS its tests
    // are skipped rather than failed, and the "memory" and "credential_manager" backends never
    // match this name.
    if (std::string(GetParam().name) == "keyring" && !std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
      GTEST_SKIP() << "no D-Bus session: run through scripts/test.sh for the keyring tests";
    }
    store_ = GetParam().make();
  }

  // A service name of its own per test, so runs against a real keyring never meet.
  CredentialEntry entry(const std::string& name) {
    // store_ must already be set by SetUp; a failed creation is recorded as a test failure.
    auto made = credential_entry_new(*store_, service_, name);
    EXPECT_TRUE(made.has_value());
    return *made;
  }

  std::optional<std::string> read(const CredentialEntry& e) {
    auto text = credential_get_password(e);
    EXPECT_TRUE(text.has_value()) << text.error().text();
    // On an error the failure has already been recorded and nullopt is returned, so callers
    // compare against nullopt only for the absent case.
    return text ? *text : std::nullopt;
  }

  std::unique_ptr<CredentialStore> store_;
  // A fresh UUID per fixture instance, and gtest builds a new instance for each test.
  std::string service_ = "io.quorvantis.kolva.test-" + uuid_v4();
};

TEST_P(CredentialStoreContract, AbsentEntryIsAResultOfItsOwn) {
  auto e = entry("connection");
  // Deleting an entry that was never written is a successful `absent` result, not an error.
  EXPECT_EQ(read(e), std::nullopt);
  auto deleted = credential_delete(e);
  ASSERT_TRUE(deleted.has_value());
  EXPECT_EQ(*deleted, CredentialDeletion::absent);
}

TEST_P(CredentialStoreContract, WritesReplacesAndDeletesTextsExactly) {
  auto e = entry("connection");
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"long then shorter", std::string(700, 'x')},
      {"json with escapes", "{\"a\":\"\\\"\\\\\\n\\u0001\"}"},
      {"non-ASCII", "v\xc3\xa9ssik \xf0\x9f\x90\xa6 lorrin"},
      {"control characters", std::string("\x01\x7f\t", 3)},
      {"empty", ""},
  };
  // The 700-character text is written first so that each shorter one must fully replace it; the
  // empty text comes last and must read back as "" rather than as an absent entry.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(credential_set_password(e, c.text).has_value());
    EXPECT_EQ(read(e), c.text);
  }
  auto deleted = credential_delete(e);
  ASSERT_TRUE(deleted.has_value());
  EXPECT_EQ(*deleted, CredentialDeletion::removed);
  // After a removal the read succeeds with nullopt, the same as for an entry never written.
  EXPECT_EQ(read(e), std::nullopt);
}

TEST_P(CredentialStoreContract, EntriesAreAddressedByServiceAndName) {
  auto first = entry("recovery-a-0");
  auto second = entry("recovery-a-1");
  // The same entry name under a different service must be a separate entry and read as absent.
  auto other_service = credential_entry_new(*store_, service_ + ".other", "recovery-a-0");
  ASSERT_TRUE(other_service.has_value());
  ASSERT_TRUE(credential_set_password(first, "zero").has_value());
  ASSERT_TRUE(credential_set_password(second, "one").has_value());
  EXPECT_EQ(read(first), "zero");
  EXPECT_EQ(read(second), "one");
  EXPECT_EQ(read(*other_service), std::nullopt);
  ASSERT_TRUE(credential_delete(first).has_value());
  // Deleting one entry leaves its neighbour with the same service untouched.
  EXPECT_EQ(read(second), "one");
  ASSERT_TRUE(credential_delete(second).has_value());
}

// The limit counts UTF-16 units, not bytes: 1280 ASCII bytes are 1280 units and pass, while 640
// four-byte sequences are 2560 bytes but also 1280 units and pass; one more unit in either case is
// refused.
TEST_P(CredentialStoreContract, RefusesMoreThan1280Utf16UnitsAndKeepsThePreviousText) {
  auto e = entry("connection");
  std::string bird = "\xf0\x9f\x90\xa6";  // two UTF-16 code units
  std::string birds;
  for (int i = 0; i < 640; ++i) birds += bird;
  struct Case {
    const char* name;
    std::string text;
    bool stored;
  } cases[] = {
      {"1280 ASCII", std::string(1280, 'a'), true},
      {"1281 ASCII", std::string(1281, 'a'), false},
      {"640 astral characters", birds, true},
      {"640 astral characters and one more unit", birds + "a", false},
      {"ill-formed UTF-8", "\xc3(", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from "previous", so a refused write can be seen to leave the old text in
    // place.
    ASSERT_TRUE(credential_set_password(e, "previous").has_value());
    EXPECT_EQ(credential_set_password(e, c.text).has_value(), c.stored);
    EXPECT_EQ(read(e), c.stored ? c.text : "previous");
  }
  ASSERT_TRUE(credential_delete(e).has_value());
}

TEST_P(CredentialStoreContract, NamesThatCannotAddressAnEntryAreRefused) {
  // Both an empty entry name and an empty service are refused at creation, before any read or
  // write.
  EXPECT_FALSE(credential_entry_new(*store_, service_, "").has_value());
  EXPECT_FALSE(credential_entry_new(*store_, "", "connection").has_value());
}

#ifdef _WIN32
// The system backend is chosen at compile time; only one of the two definitions exists in a build.
const Backend kSystemStore{"credential_manager",
                           [] { return std::make_unique<windows::CredentialManagerStore>(); }};
#else
const Backend kSystemStore{"keyring",
                           [] { return std::make_unique<secret::SecretCredentialStore>(); }};
#endif

// The name generator makes each backend's name the suffix of its test names, which keeps results
// apart per backend.
INSTANTIATE_TEST_SUITE_P(
    Backends, CredentialStoreContract,
    ::testing::Values(Backend{"memory",
                              [] { return std::make_unique<memory::MemoryCredentialStore>(); }},
                      kSystemStore),
    [](const auto& info) { return std::string(info.param.name); });

// The in-memory backend's faults, on which the crash tests of the stores rest.
class MemoryStoreFaults : public ::testing::Test {
 protected:
  // The fixed service "svc" is fine here because each test has its own in-memory store.
  CredentialEntry entry(const char* name) { return *credential_entry_new(store_, "svc", name); }
  memory::MemoryCredentialStore store_;
};

TEST_F(MemoryStoreFaults, AChosenCallFailsAndChangesNothing) {
  auto e = entry("connection");
  ASSERT_TRUE(credential_set_password(e, "old").has_value());
  // The counter is zeroed after the setup write, so the numbering in the comments below starts at
  // the read.
  store_.reset_calls();
  store_.fail_call(2);
  EXPECT_TRUE(credential_get_password(e).has_value());          // call 1
  EXPECT_FALSE(credential_set_password(e, "new").has_value());  // call 2 fails
  // The failed write left the stored value as it was; peek is not one of the counted calls, since
  // the count below is 3.
  EXPECT_EQ(store_.peek("svc", "connection"), "old");
  auto deleted = credential_delete(e);  // call 3 runs again
  ASSERT_TRUE(deleted.has_value());
  EXPECT_EQ(*deleted, CredentialDeletion::removed);
  // The failed call still counts: get, set and delete make three.
  EXPECT_EQ(store_.call_count(), 3u);
}

TEST_F(MemoryStoreFaults, FailWhenPicksCallsByWhatTheyDo) {
  auto e = entry("connection");
  // The predicate sees each call's operation, so only reads fail while writes go through.
  store_.fail_when([](const memory::MemoryCredentialStore::Call& call) {
    return call.operation == memory::MemoryCredentialStore::Operation::read;
  });
  auto read = credential_get_password(e);
  EXPECT_FALSE(read.has_value());
  EXPECT_TRUE(credential_set_password(e, "text").has_value());
  EXPECT_EQ(store_.peek("svc", "connection"), "text");
}

TEST_F(MemoryStoreFaults, StopAfterFreezesTheStoreLikeAKilledProcess) {
  auto e = entry("connection");
  store_.reset_calls();
  // After the first counted call every later call fails and changes nothing until reset_calls, as
  // if the process had been killed.
  store_.stop_after(1);
  EXPECT_TRUE(credential_set_password(e, "first").has_value());    // call 1 runs
  EXPECT_FALSE(credential_set_password(e, "second").has_value());  // the process is gone
  EXPECT_FALSE(credential_delete(e).has_value());
  EXPECT_EQ(store_.peek("svc", "connection"), "first");
  store_.reset_calls();  // the next start
  // reset_calls stands for a restart: calls work again and the last write before the stop is what
  // remains.
  EXPECT_EQ(*credential_get_password(e), std::optional<std::string>("first"));
}

TEST_F(MemoryStoreFaults, StoredDataThatIsNoTextFailsTheRead) {
  // put writes raw bytes past the text checks, so the read meets stored data that is not valid
  // UTF-8 and must fail.
  store_.put("svc", "connection", "\xff\xfe");
  auto read = credential_get_password(entry("connection"));
  EXPECT_FALSE(read.has_value());
}

TEST_F(MemoryStoreFaults, OversizedTextNeverReachesTheStore) {
  auto e = entry("connection");
  store_.reset_calls();
  EXPECT_FALSE(credential_set_password(e, std::string(1281, 'a')).has_value());
  // The length check runs before the store is touched: the refused write makes zero calls.
  EXPECT_EQ(store_.call_count(), 0u);
}

}  // namespace
}  // namespace kolva::platform
