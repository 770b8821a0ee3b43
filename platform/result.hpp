/*
 * Lets a function return either its outcome or an error as one value that the caller tests before
 * reading. fail() wraps a message in Failure, whose type picks the error constructor, so plain
 * values and failures both convert implicitly in a return statement. Check ok() first: reading the
 * wrong side of the variant form throws std::bad_variant_access, while the void form hands back a
 * default-constructed error.
 */
#pragma once
// A value or an error, carried across the IPC door instead of exceptions.
#include <string>
#include <utility>
#include <variant>

namespace tervalon {

template <class E>
struct Failure {
  E error;
};

template <class E>
Failure(E) -> Failure<E>;

inline Failure<std::string> fail(std::string message) { return {std::move(message)}; }

template <class T, class E = std::string>
class Result {
 public:
  // The side is picked by index, not by type, so Result<std::string> still tells its value from
  // its string error.
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <class F>
  Result(Failure<F> failure) : state_(std::in_place_index<1>, E(std::move(failure.error))) {}

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const E& error() const& { return std::get<1>(state_); }
  E&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, E> state_;
};

template <class E>
class Result<void, E> {
 public:
  Result() = default;
  template <class F>
  Result(Failure<F> failure) : error_(E(std::move(failure.error))), ok_(false) {}

  bool ok() const noexcept { return ok_; }
  explicit operator bool() const noexcept { return ok_; }
  const E& error() const& { return error_; }

 private:
  E error_{};
  bool ok_ = true;
};

}  // namespace tervalon
