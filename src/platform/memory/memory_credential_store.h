#pragma once
// A credential store held in memory, for tests: every call is logged and numbered, any chosen
// call can be made to fail, and the store can be stopped after a chosen call, as if the
// process had been killed there. Safe to use from several threads.

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/credential_store.h"

namespace kolva::platform::memory {

class MemoryCredentialStore final : public CredentialStore {
 public:
  enum class Operation { open, read, write, remove };

  struct Call {
    Operation operation;
    std::string service;
    std::string name;
    std::size_t number;  // 1 for the first call since the store was made or reset_calls()
  };

  // Decides whether a call fails. A failed call changes nothing. It runs while the store is
  // locked, so it must not call the store itself.
  using Fault = std::function<bool(const Call&)>;

  Result<void> open_entry(std::string_view service, std::string_view name) override;
  Result<std::optional<std::string>> read_entry(std::string_view service,
                                                std::string_view name) override;
  Result<void> write_entry(std::string_view service, std::string_view name,
                           std::string_view text) override;
  Result<bool> remove_entry(std::string_view service, std::string_view name) override;

  // Makes every call for which `fault` is true fail (replacing an earlier fault).
  void fail_when(Fault fault);
  // Makes exactly the call with this number fail.
  void fail_call(std::size_t number);
  // The call with this number runs; every later call fails and changes nothing, as no process
  // that was killed right after that call could change the store any more.
  void stop_after(std::size_t number);
  // Removes the fault and the stop, forgets the calls and numbers the next call 1 again.
  void reset_calls();

  std::vector<Call> calls() const;
  std::size_t call_count() const;

  // Direct access for tests, bypassing faults and not logged.
  std::optional<std::string> peek(std::string_view service, std::string_view name) const;
  void put(std::string_view service, std::string_view name, std::string text);
  void erase(std::string_view service, std::string_view name);
  // The names of the entries under `service`, in byte-wise order.
  std::vector<std::string> entry_names(std::string_view service) const;
  // Every entry: (service, name) to text.
  std::map<std::pair<std::string, std::string>, std::string> snapshot() const;

 private:
  // Logs the call; false when it must fail.
  bool admit(Operation operation, std::string_view service, std::string_view name);

  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string, std::less<>> entries_;
  std::vector<Call> calls_;
  Fault fault_;
  std::optional<std::size_t> stop_after_;
};

}  // namespace kolva::platform::memory
