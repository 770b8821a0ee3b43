#pragma once
// The argument checks shared by every action: each names the member it
// wanted in its error ("Missing table").
#include <string>

#include "native-storage/json_values.hpp"
#include "platform/result.hpp"

namespace tervalon::storage {

inline Result<std::string> require_str(const Json& args, const std::string& name) {
  if (const std::string* text = text_member(args, name)) return *text;
  return fail("Missing " + name);
}

inline Result<const Json*> require_array(const Json& args, const std::string& name) {
  const Json* found = member(args, name);
  if (found == nullptr || !found->is_array()) return fail("Missing " + name);
  return found;
}

}  // namespace tervalon::storage
