#pragma once
// Small text helpers of the door and the asset scheme.
#include <string>
#include <string_view>

namespace tervalon::shell {

// Decodes %XY escapes; a '%' not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// Replaces every ill-formed UTF-8 sequence by U+FFFD, one per maximal
// ill-formed subpart ("\xE2\x82" is one, "\xC0\xAF" two).
std::string to_valid_utf8(std::string_view bytes);

}  // namespace tervalon::shell
