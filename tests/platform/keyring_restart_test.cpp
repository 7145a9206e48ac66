// The keyring backend when the keyring daemon goes away and comes back while the program runs:
// libsecret's one connection is bound to the daemon it first met, so the backend must connect
// afresh to reach the daemon that serves the keyring now.
//
// The test runs on a session bus of its own, which must be in place before anything in the
// process meets the session bus; CTest runs each test in a process of its own.

#include <gtest/gtest.h>

#include <memory>

#include "fakes/private_secret_service.h"
#include "platform/secret/secret_credential_store.h"

namespace kolva::platform {
namespace {

TEST(KeyringRestart, EntriesAreReadAgainOnceTheDaemonIsBack) {
  fakes::PrivateSecretService secret_service;
  if (!secret_service.problem().empty()) GTEST_SKIP() << secret_service.problem();
  ASSERT_TRUE(secret_service.start_keyring());
  secret::SecretCredentialStore keyring;
  ASSERT_TRUE(keyring.write_entry("io.quorvantis.kolva.test", "entry", "kept"));

  secret_service.stop_keyring();
  EXPECT_FALSE(keyring.read_entry("io.quorvantis.kolva.test", "entry").has_value());
  EXPECT_FALSE(keyring.write_entry("io.quorvantis.kolva.test", "entry", "lost"));

  ASSERT_TRUE(secret_service.start_keyring());
  auto text = keyring.read_entry("io.quorvantis.kolva.test", "entry");
  ASSERT_TRUE(text.has_value()) << text.error().text();
  EXPECT_EQ(*text, "kept");

  // Locked, and started again without a failure in between.
  ASSERT_TRUE(secret_service.lock_keyring());
  (void)keyring.read_entry("io.quorvantis.kolva.test", "entry");
  ASSERT_TRUE(secret_service.start_keyring());
  text = keyring.read_entry("io.quorvantis.kolva.test", "entry");
  ASSERT_TRUE(text.has_value()) << text.error().text();
  EXPECT_EQ(*text, "kept");
}

}  // namespace
}  // namespace kolva::platform
