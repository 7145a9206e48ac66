/*
 * Implements the in-memory test store: every public method takes the one mutex. The four store
 * operations first pass through admit, which logs and numbers the call and decides failure before
 * any entry is touched. Entries live in a map ordered by (service, name), so entry_names and
 * snapshot come out in key order. The direct-access methods skip admit and leave the log and
 * numbering alone.
 */
#include "platform/memory/memory_credential_store.h"

namespace kolva::platform::memory {

namespace {

std::pair<std::string, std::string> key_of(std::string_view service, std::string_view name) {
  return {std::string(service), std::string(name)};
}

}  // namespace

bool MemoryCredentialStore::admit(Operation operation, std::string_view service,
                                  std::string_view name) {
  // The call is logged even when it fails, so a stopped or faulted call still takes a number; with
  // stop_after(2) the third call is logged as 3 and fails.
  Call call{operation, std::string(service), std::string(name), calls_.size() + 1};
  const bool stopped = stop_after_ && call.number > *stop_after_;
  // The fault is still consulted for a stopped call, so it sees every call.
  const bool faulted = fault_ && fault_(call);
  calls_.push_back(std::move(call));
  return !stopped && !faulted;
}

Result<void> MemoryCredentialStore::open_entry(std::string_view service, std::string_view name) {
  std::lock_guard lock(mutex_);
  if (!admit(Operation::open, service, name)) return ErrorText("injected failure: open");
  return ok();
}

Result<std::optional<std::string>> MemoryCredentialStore::read_entry(std::string_view service,
                                                                     std::string_view name) {
  std::lock_guard lock(mutex_);
  if (!admit(Operation::read, service, name)) return ErrorText("injected failure: read");
  auto found = entries_.find(key_of(service, name));
  // A missing entry is a success with no value, not an error.
  if (found == entries_.end()) return std::optional<std::string>();
  return std::optional<std::string>(found->second);
}

Result<void> MemoryCredentialStore::write_entry(std::string_view service, std::string_view name,
                                                std::string_view text) {
  std::lock_guard lock(mutex_);
  // Failure returns before the assignment, leaving any earlier text in place.
  if (!admit(Operation::write, service, name)) return ErrorText("injected failure: write");
  entries_[key_of(service, name)] = std::string(text);
  return ok();
}

Result<bool> MemoryCredentialStore::remove_entry(std::string_view service, std::string_view name) {
  std::lock_guard lock(mutex_);
  if (!admit(Operation::remove, service, name)) return ErrorText("injected failure: remove");
  // True only when an entry was there to remove.
  return entries_.erase(key_of(service, name)) > 0;
}

void MemoryCredentialStore::fail_when(Fault fault) {
  std::lock_guard lock(mutex_);
  fault_ = std::move(fault);
}

void MemoryCredentialStore::fail_call(std::size_t number) {
  // Goes through fail_when, so it replaces any earlier fault.
  fail_when([number](const Call& call) { return call.number == number; });
}

void MemoryCredentialStore::stop_after(std::size_t number) {
  std::lock_guard lock(mutex_);
  // A later stop_after replaces the earlier one; stop_after(0) makes every call fail.
  stop_after_ = number;
}

void MemoryCredentialStore::reset_calls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
  // Entries survive a reset; only the log, the fault and the stop are cleared.
  fault_ = nullptr;
  stop_after_.reset();
}

std::vector<MemoryCredentialStore::Call> MemoryCredentialStore::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::size_t MemoryCredentialStore::call_count() const {
  std::lock_guard lock(mutex_);
  return calls_.size();
}

std::optional<std::string> MemoryCredentialStore::peek(std::string_view service,
                                                       std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(key_of(service, name));
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

void MemoryCredentialStore::put(std::string_view service, std::string_view name, std::string text) {
  std::lock_guard lock(mutex_);
  entries_[key_of(service, name)] = std::move(text);
}

void MemoryCredentialStore::erase(std::string_view service, std::string_view name) {
  std::lock_guard lock(mutex_);
  entries_.erase(key_of(service, name));
}

std::vector<std::string> MemoryCredentialStore::entry_names(std::string_view service) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [key, text] : entries_) {
    if (key.first == service) names.push_back(key.second);
  }
  return names;
}

std::map<std::pair<std::string, std::string>, std::string> MemoryCredentialStore::snapshot() const {
  std::lock_guard lock(mutex_);
  // Copies into a map with the default comparator, which gives the same byte-wise order.
  return {entries_.begin(), entries_.end()};
}

}  // namespace kolva::platform::memory
