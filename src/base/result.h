// Result<T> and Status: a value or one German message. Our code does not throw.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace wk {

// The failure half of a Result; built with Fail().
struct Failure {
  std::string message;
};

// Gives a Failure rather than a Result, so one return statement converts to a Result of whatever
// type the function declares.
inline Failure Fail(std::string message) { return Failure{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  // The alternatives are chosen by index, not by type, so a Result<std::string> still tells its
  // value from its message.
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure f) : v_(std::in_place_index<1>, std::move(f.message)) {}

  explicit operator bool() const { return v_.index() == 0; }
  bool ok() const { return v_.index() == 0; }
  // Check ok() first: std::get throws on a failed result.
  T& operator*() & { return std::get<0>(v_); }
  const T& operator*() const& { return std::get<0>(v_); }
  T&& operator*() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  const std::string& error() const { return std::get<1>(v_); }
  // Copies the held value, since the Result is const here.
  T value_or(T fallback) const { return ok() ? std::get<0>(v_) : std::move(fallback); }

 private:
  std::variant<T, std::string> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure f) : error_(std::move(f.message)) {}

  explicit operator bool() const { return !error_; }
  bool ok() const { return !error_; }
  const std::string& error() const { return *error_; }

 private:
  // Set means failure, even when the message is empty. Read error() only then, as it dereferences
  // without a check.
  std::optional<std::string> error_;
};

using Status = Result<void>;

inline Status Ok() { return {}; }

}  // namespace wk
