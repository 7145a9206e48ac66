#pragma once
// Errors as values: every failing operation ends in one user-facing ErrorText that callers pass
// on unchanged (`if (!r) return r.error();`). No exceptions cross module boundaries.

#include <string>
#include <utility>
#include <variant>

namespace kolva {

// The one human-readable message a failure ends in.
class ErrorText {
 public:
  explicit ErrorText(std::string text) : text_(std::move(text)) {}
  const std::string& text() const { return text_; }
  bool operator==(const ErrorText&) const = default;

 private:
  std::string text_;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}          // NOLINT: implicit
  Result(ErrorText error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const ErrorText& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, ErrorText> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(ErrorText error) : error_(std::move(error)), failed_(true) {}  // NOLINT: implicit

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  const ErrorText& error() const { return error_; }

 private:
  ErrorText error_{std::string()};
  bool failed_ = false;
};

// The success value of a Result<void>.
inline Result<void> ok() {
  return {};
}

}  // namespace kolva
