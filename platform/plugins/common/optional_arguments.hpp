#pragma once
// The values a page may leave out of a call: an optional argument, or a
// member of an options object among the arguments. Absent and null both mean
// left out; a value of another kind refuses the call with the argument error
// of the argument that holds it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "platform/shell/invocation.hpp"

namespace tervalon::plugins {

class OptionalArguments {
 public:
  // The call's own arguments; a call with a raw body has none.
  explicit OptionalArguments(const shell::Invocation& call);
  // The members of `object`, which the call holds under the argument `holder`.
  OptionalArguments(const shell::Invocation& call, const shell::Json& object, std::string_view holder);

  // Each leaves `out` as it is when the value was left out.
  Result<void> read(std::string_view key, bool& out) const;
  Result<void> read(std::string_view key, std::optional<std::string>& out) const;
  // A whole number from 0 to `max`; `expected` names the kind in the refusal.
  Result<void> read(std::string_view key, std::int64_t max, std::string_view expected,
                    std::optional<std::int64_t>& out) const;

 private:
  const shell::Json* find(std::string_view key) const;
  Failure<std::string> refuse(std::string_view key, const shell::Json& found, std::string_view expected) const;

  const shell::Invocation& call_;
  const shell::Json* object_;
  std::string_view holder_;  // empty: each value is an argument of its own
};

}  // namespace tervalon::plugins
