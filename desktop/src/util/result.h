// Result<T>: a value or an Error carrying the exact text that a caller or the page sees.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace zephrune {

/// A failure with its exact, user-visible text.
struct Error {
  std::string message;
};

/// A value of T, or an Error. T = void is spelled Result<> (a Status). A result must be looked
/// at: dropping one would drop its failure unseen.
template <class T = std::monostate>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_data(std::move(value)) {}      // NOLINT(google-explicit-constructor)
  Result(Error error) : m_data(std::move(error)) {}  // NOLINT(google-explicit-constructor)
  /// From anything that converts to T: a handler answering Result<Json> returns a text or null.
  template <class U>
    requires(std::is_convertible_v<U, T> && !std::is_same_v<U, T> && !std::is_same_v<U, Error>)
  Result(U value) : m_data(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return std::holds_alternative<T>(m_data); }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<T>(m_data); }
  const T& value() const& { return std::get<T>(m_data); }
  T&& value() && { return std::get<T>(std::move(m_data)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const { return std::get<Error>(m_data); }
  const std::string& message() const { return error().message; }

 private:
  std::variant<T, Error> m_data;
};

using Status = Result<>;

inline Status ok_status() { return Status(std::monostate{}); }

}  // namespace zephrune
