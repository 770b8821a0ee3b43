#pragma once
// Small text helpers of the door and the asset scheme.
#include <string>
#include <string_view>

namespace tervalon::shell {

// Decodes %XY escapes; a '%' not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace tervalon::shell
