#pragma once
// The one-English-word rule that the dictionary commands (the app's own and
// the native-auth plugin's) apply before they answer.
#include <string_view>

namespace tervalon {

// 1 to 64 bytes, each an ASCII letter, "-" or "'"; the text as received, never
// trimmed or folded.
bool is_english_word(std::string_view text);

}  // namespace tervalon
