#pragma once
// A Secret Service of the test's own: a private D-Bus session bus without service activation
// (so a stopped keyring stays stopped instead of being started again, locked, by the bus) and a
// gnome-keyring daemon on it whose login keyring lives in a throwaway home and is unlocked with
// a known password. The daemon can be stopped, started again on the same keyring, and locked.
//
// Making one points this process's session bus and home at it, so it must exist before anything
// in the process talks to the session bus, and only one may exist at a time.

#include <memory>
#include <string>

#include "fakes/child_process.h"

namespace kolva::fakes {

class PrivateSecretService {
 public:
  PrivateSecretService();
  ~PrivateSecretService();
  PrivateSecretService(const PrivateSecretService&) = delete;
  PrivateSecretService& operator=(const PrivateSecretService&) = delete;

  // Empty when the bus runs; otherwise why it does not.
  const std::string& problem() const { return problem_; }

  // Starts the daemon with the login keyring unlocked and waits until it serves the Secret
  // Service; false when it does not within ten seconds.
  bool start_keyring();
  // Ends the daemon and waits until it has gone. Its keyring stays on disk.
  void stop_keyring();
  // Locks the login keyring through the Secret Service; false when the daemon refused.
  bool lock_keyring();

 private:
  bool keyring_serves() const;

  std::string home_;
  std::string problem_;
  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<ChildProcess> keyring_;
};

}  // namespace kolva::fakes
