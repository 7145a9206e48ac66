// The commands against the real system keyring (gnome-keyring on a D-Bus session of the test's
// own) while the keyring daemon is stopped and while the keyring is locked: every command that
// needs a stored entry answers its own failure text, `settings` answers connected false, nothing
// crashes, and once the keyring serves again everything stored before is there.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "fakes/in_process_http.h"
#include "fakes/invoke_and_wait.h"
#include "fakes/private_secret_service.h"
#include "fakes/recording_url_opener.h"
#include "fakes/test_settings.h"
#include "platform/secret/secret_credential_store.h"
#include "shell/dispatcher.h"
#include "store/recovery_store.h"

namespace kolva::faults {
namespace {

constexpr const char* kConnection =
    R"({"connection":{"base":"https://api.test","dashboard":"https://dash.test","mode":"key",)"
    R"("token":"qvt_test_0123456789","providerKey":"","mcpKey":"","model":"m"}})";
constexpr const char* kSummary =
    R"({"base":"https://api.test","connected":true,"dashboard":"https://dash.test","mode":"key",)"
    R"("model":"m"})";
constexpr const char* kRequest =
    R"({"conversationId":null,"gameId":"game-1","question":"How many players?",)"
    R"("requestId":"0123456789abcdef0123"})";

using fakes::test_settings;

class KeyringFaults : public ::testing::Test {
 protected:
  // The private session must be in place before libsecret first meets the session bus.
  static void SetUpTestSuite() { secret_service_ = new fakes::PrivateSecretService(); }
  static void TearDownTestSuite() {
    delete secret_service_;
    secret_service_ = nullptr;
  }

  void SetUp() override {
    if (!secret_service_->problem().empty()) GTEST_SKIP() << secret_service_->problem();
    ASSERT_TRUE(secret_service_->start_keyring()) << "gnome-keyring-daemon did not start";
    ASSERT_EQ(outcome("save_connection", kConnection), "null");
    ASSERT_TRUE(store::save_pending_request(
        keyring, store::PendingRequest{"qvt_test_0123456789", JsonValue::parse(kRequest)}));
  }
  void TearDown() override {
    if (secret_service_->start_keyring()) {
      (void)outcome("clear_pending", R"({"requestId":"0123456789abcdef0123"})");
      (void)outcome("disconnect");
    }
  }

  // Every command, also one that runs as a task, must answer within a minute.
  std::string outcome(const std::string& name, const std::string& args = "{}") {
    return fakes::invoke_and_wait(services, name, args, std::chrono::minutes(1));
  }

  // Every command that reads or writes a stored entry, with the answer it must give while the
  // keyring cannot be used.
  void expect_every_command_fails_cleanly() {
    struct Case {
      const char* name;
      const char* args;
      std::string outcome;
    } cases[] = {
        {"settings", "{}", R"({"connected":false})"},
        {"pending_request", "{}", "error: Connect your kolva first"},
        {"clear_pending", R"({"requestId":"0123456789abcdef0123"})",
         "error: Connect your kolva first"},
        {"open_dashboard", "{}", "error: Connect your kolva first"},
        {"disconnect", "{}", "error: Could not remove credentials"},
        {"save_connection", kConnection, "error: Could not save to the credential store"},
        {"byok_chat", R"({"question":"q","history":[],"events":{"__channel":1}})",
         "error: Connect your kolva first"},
        {"games", "{}", "error: Connect your kolva first"},
        {"poll_login", "{}", "error: Connect your kolva first"},
        {"hosted_chat",
         R"({"gameId":"game-1","question":"How many players?","conversationId":null,)"
         R"("requestId":"0123456789abcdef0123","events":{"__channel":1}})",
         "error: Connect your kolva first"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(outcome(c.name, c.args), c.outcome);
    }
  }

  // What was stored before the fault, read back through the commands and the store.
  void expect_everything_stored_is_there() {
    EXPECT_EQ(outcome("settings"), kSummary);
    EXPECT_EQ(outcome("pending_request"), kRequest);
    auto pending = store::load_pending_request(keyring);
    ASSERT_TRUE(pending.has_value());
    ASSERT_TRUE(pending->has_value());
    EXPECT_EQ((*pending)->request, JsonValue::parse(kRequest));
  }

  static fakes::PrivateSecretService* secret_service_;

  platform::secret::SecretCredentialStore keyring;
  fakes::RecordingUrlOpener opener;
  // Nothing may be sent: every command fails on the saved connection first.
  fakes::InProcessHttp http{[](const platform::HttpRequestSpec&) {
    fakes::FakeHttpReply reply;
    reply.status = 500;
    return reply;
  }};
  platform::TaskThreads tasks;
  shell::Services services{keyring, http, opener, tasks, test_settings()};
};

fakes::PrivateSecretService* KeyringFaults::secret_service_ = nullptr;

TEST_F(KeyringFaults, StoppedDaemonFailsEveryCommandAndLosesNothing) {
  expect_everything_stored_is_there();
  secret_service_->stop_keyring();
  expect_every_command_fails_cleanly();
  EXPECT_EQ(http.builds, 0) << "nothing may be sent without the saved connection";

  ASSERT_TRUE(secret_service_->start_keyring());
  expect_everything_stored_is_there();
}

TEST_F(KeyringFaults, LockedKeyringFailsEveryCommandAndLosesNothing) {
  ASSERT_TRUE(secret_service_->lock_keyring());
  expect_every_command_fails_cleanly();
  EXPECT_EQ(http.builds, 0) << "nothing may be sent without the saved connection";

  // Starting the daemon again with the password unlocks the keyring.
  ASSERT_TRUE(secret_service_->start_keyring());
  expect_everything_stored_is_there();
}

}  // namespace
}  // namespace kolva::faults
