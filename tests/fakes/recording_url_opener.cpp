/*
 * Guards every field with one mutex. `open_url` records the address and then sleeps on `released_`
 * until `hold(false)` clears `held_`. The failure flag is read only after that wait, so a change
 * made while the call is held still decides that call's result.
 */
#include "fakes/recording_url_opener.h"

namespace kolva::fakes {

Result<void> RecordingUrlOpener::open_url(std::string_view address) {
  // A `unique_lock` is needed because `wait` releases the mutex while it sleeps and takes it back
  // before it returns.
  std::unique_lock lock(mutex_);
  // The address is recorded before the wait, so `opened()` already shows it while the call is
  // still held.
  opened_.emplace_back(address);
  released_.wait(lock, [this] { return !held_; });
  if (fails_) return ErrorText("no browser could be started");
  return ok();
}

void RecordingUrlOpener::set_fails(bool fails) {
  std::lock_guard lock(mutex_);
  fails_ = fails;
}

void RecordingUrlOpener::hold(bool held) {
  {
    std::lock_guard lock(mutex_);
    held_ = held;
  }
  // Notifies after the lock is released, so woken waiters do not block at once on the mutex.
  released_.notify_all();
}

std::vector<std::string> RecordingUrlOpener::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

}  // namespace kolva::fakes
