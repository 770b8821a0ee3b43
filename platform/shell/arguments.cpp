/*
 * Looks up named arguments in an Invocation's payload and words the refusal when one is absent or
 * of the wrong kind. extract_string builds on extract_value and adds the type check.
 * argument_error wraps each refusal with the key and command, while type_mismatch supplies the
 * reason text for a wrong kind.
 */
#include <string>

#include "platform/shell/invocation.hpp"

namespace tervalon::shell {

// The JSON library's wording of a type mismatch, as the page has always seen it.
std::string describe_json_kind(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    // dump() adds the quotes and escapes itself, so no backticks are needed here.
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: break;
  }
  return "unit value";
}

// For the number 5 and "a string" this gives: invalid type: integer `5`, expected a string.
std::string type_mismatch(const Json& found, std::string_view expected) {
  return "invalid type: " + describe_json_kind(found) + ", expected " + std::string(expected);
}

std::string argument_error(const Invocation& call, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + call.command + "`: " + std::string(reason);
}

Result<Json> extract_value(const Invocation& call, std::string_view key) {
  if (std::holds_alternative<Bytes>(call.payload)) {
    return fail(argument_error(call, key,
                               "command " + call.command + " expected a value for key " + std::string(key) +
                                   " but the IPC call used a bytes payload"));
  }
  const Json& body = std::get<Json>(call.payload);
  // `find` on anything but an object finds nothing, which is the rule's wording too.
  auto member = body.is_object() ? body.find(key) : body.end();
  // A body that is not an object ends here too, as a missing key. A key that is present with null
  // passes, and extract_string then refuses it as a type mismatch.
  if (member == body.end()) {
    return fail(argument_error(call, key, "command " + call.command + " missing required key " + std::string(key)));
  }
  // Returns a copy, so the result does not depend on the call staying alive.
  return *member;
}

Result<std::string> extract_string(const Invocation& call, std::string_view key) {
  auto value = extract_value(call, key);
  if (!value) return fail(value.error());
  if (!value.value().is_string()) return fail(argument_error(call, key, type_mismatch(value.value(), "a string")));
  return value.value().get<std::string>();
}

}  // namespace tervalon::shell
