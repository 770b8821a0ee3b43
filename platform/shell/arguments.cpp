#include <string>

#include "platform/shell/invocation.hpp"

namespace tervalon::shell {
namespace {

// The JSON library's wording of a type mismatch, as the page has always seen it.
std::string describe_kind(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: break;
  }
  return "unit value";
}

std::string argument_error(const Invocation& call, std::string_view key, const std::string& reason) {
  return "invalid args `" + std::string(key) + "` for command `" + call.command + "`: " + reason;
}

}  // namespace

Result<Json> extract_value(const Invocation& call, std::string_view key) {
  if (std::holds_alternative<Bytes>(call.payload)) {
    return fail(argument_error(call, key,
                               "command " + call.command + " expected a value for key " + std::string(key) +
                                   " but the IPC call used a bytes payload"));
  }
  const Json& body = std::get<Json>(call.payload);
  if (!body.is_object()) {
    return fail(argument_error(call, key, "command " + call.command + " missing required key " + std::string(key)));
  }
  auto member = body.find(key);
  if (member == body.end()) {
    return fail(argument_error(call, key, "command " + call.command + " missing required key " + std::string(key)));
  }
  return *member;
}

Result<std::string> extract_string(const Invocation& call, std::string_view key) {
  auto value = extract_value(call, key);
  if (!value) return fail(value.error());
  if (!value.value().is_string()) {
    return fail(argument_error(call, key, "invalid type: " + describe_kind(value.value()) + ", expected a string"));
  }
  return value.value().get<std::string>();
}

}  // namespace tervalon::shell
