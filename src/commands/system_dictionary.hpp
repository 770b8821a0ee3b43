#pragma once
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace tervalon {

// This platform has no system dictionary: every call fails, with the word
// rule's sentence first.
Result<std::string> lookup_system_dictionary(std::string_view word);

}  // namespace tervalon
