// The recovery store against the real system store: the Secret Service in the test session on
// Linux, the Credential Manager on Windows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#ifdef _WIN32
#include "platform/windows/credential_manager_store.h"
#else
#include "platform/secret/secret_credential_store.h"
#endif
#include "platform/uuid.h"
#include "store/connection_store.h"
#include "store/credential_service.h"
#include "store/recovery_store.h"

namespace kolva::store {
namespace {

// Moves every entry to a service name of its own, so the test never meets the entries of a
// real installation, and deletes what it wrote at the end.
class ScopedServiceStore final : public platform::CredentialStore {
 public:
  explicit ScopedServiceStore(platform::CredentialStore& inner) : inner_(inner) {}
  ~ScopedServiceStore() override {
    for (const auto& [service, name] : written_) (void)inner_.remove_entry(service, name);
  }

  Result<void> open_entry(std::string_view service, std::string_view name) override {
    return inner_.open_entry(scoped(service), name);
  }
  Result<std::optional<std::string>> read_entry(std::string_view service,
                                                std::string_view name) override {
    return inner_.read_entry(scoped(service), name);
  }
  Result<void> write_entry(std::string_view service, std::string_view name,
                           std::string_view text) override {
    written_.emplace(scoped(service), std::string(name));
    return inner_.write_entry(scoped(service), name, text);
  }
  Result<bool> remove_entry(std::string_view service, std::string_view name) override {
    return inner_.remove_entry(scoped(service), name);
  }

 private:
  std::string scoped(std::string_view service) const { return std::string(service) + suffix_; }

  platform::CredentialStore& inner_;
  std::string suffix_ = ".test-" + platform::uuid_v4();
  std::set<std::pair<std::string, std::string>> written_;
};

class KeyringStores : public ::testing::Test {
 protected:
#ifdef _WIN32
  platform::windows::CredentialManagerStore keyring_;
#else
  void SetUp() override {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
      GTEST_SKIP() << "no D-Bus session: run through scripts/test.sh for the keyring tests";
    }
  }
  platform::secret::SecretCredentialStore keyring_;
#endif
  ScopedServiceStore store_{keyring_};
};

TEST_F(KeyringStores, RecoveryRecordSavesLoadsAndReplaces) {
  EXPECT_EQ(*load_pending_request(store_), std::nullopt);
  const PendingRequest first{"qvt_live_token",
                             JsonValue{{"conversationId", nullptr},
                                       {"gameId", "g-1"},
                                       {"question", std::string(900, 'q') + "\xf0\x9f\x90\xa6"},
                                       {"requestId", platform::uuid_v4()}}};
  ASSERT_TRUE(save_pending_request(store_, first).has_value());
  const auto first_index = **load_recovery_index(store_);
  EXPECT_EQ(first_index.parts, 3u);
  EXPECT_EQ(*load_pending_request(store_), first);

  const PendingRequest second{"qvt_live_other", JsonValue{{"question", "short"}}};
  ASSERT_TRUE(save_pending_request(store_, second).has_value());
  EXPECT_EQ(*load_pending_request(store_), second);
  auto old_part = platform::credential_entry_new(store_, kCredentialService,
                                                 "recovery-" + first_index.generation + "-0");
  ASSERT_TRUE(old_part.has_value());
  EXPECT_EQ(*platform::credential_get_password(*old_part), std::nullopt);
}

TEST_F(KeyringStores, ConnectionStoresAndLoads) {
  EXPECT_EQ(load_connection(store_).error().text(), "Connect your kolva first");
  const Config config{"https://api.example.com",
                      "https://app.example.com",
                      "key",
                      "qvt_live_\"quoted\"",
                      "",
                      "",
                      ""};
  ASSERT_TRUE(store_connection(store_, config).has_value());
  EXPECT_EQ(*load_connection(store_), config);
}

}  // namespace
}  // namespace kolva::store
