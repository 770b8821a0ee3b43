/*
 * Looks up optional values by key and copies them out once their kind is checked. The read
 * overloads share find, which turns both absent and null into a null pointer, and refuse, which
 * builds the error; `out` is written only when a fitting value is present. The call and the JSON
 * object are borrowed, as is the holder's text, so they must outlive the reader.
 */
#include "platform/plugins/common/optional_arguments.hpp"

namespace tervalon::plugins {

using shell::Json;

// get_if gives null when the payload is not JSON, and find then treats each key as left out.
OptionalArguments::OptionalArguments(const shell::Invocation& call)
    : call_(call), object_(std::get_if<Json>(&call.payload)) {}

OptionalArguments::OptionalArguments(const shell::Invocation& call, const Json& object, std::string_view holder)
    : call_(call), object_(&object), holder_(holder) {}

const Json* OptionalArguments::find(std::string_view key) const {
  if (object_ == nullptr || !object_->is_object()) return nullptr;
  auto member = object_->find(key);
  if (member == object_->end() || member->is_null()) return nullptr;
  return &*member;
}

Failure<std::string> OptionalArguments::refuse(std::string_view key, const Json& found,
                                               std::string_view expected) const {
  // With the holder `options`, a bad `append` member is reported against `options`.
  return fail(shell::argument_error(call_, holder_.empty() ? key : holder_, shell::type_mismatch(found, expected)));
}

Result<void> OptionalArguments::read(std::string_view key, bool& out) const {
  const Json* value = find(key);
  if (value == nullptr) return {};
  if (!value->is_boolean()) return refuse(key, *value, "a boolean");
  out = value->get<bool>();
  return {};
}

Result<void> OptionalArguments::read(std::string_view key, std::optional<std::string>& out) const {
  const Json* value = find(key);
  if (value == nullptr) return {};
  if (!value->is_string()) return refuse(key, *value, "a string");
  out = value->get<std::string>();
  return {};
}

Result<void> OptionalArguments::read(std::string_view key, std::int64_t max, std::string_view expected,
                                     std::optional<std::int64_t>& out) const {
  const Json* value = find(key);
  if (value == nullptr) return {};
  // The kind is tested first because get throws on a string. An unsigned value beyond the int64
  // range converts to a negative number and is refused too.
  if (!value->is_number_integer() || value->get<std::int64_t>() < 0 || value->get<std::int64_t>() > max) {
    return refuse(key, *value, expected);
  }
  out = value->get<std::int64_t>();
  return {};
}

}  // namespace tervalon::plugins
