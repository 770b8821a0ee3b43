#include "src/commands/system_dictionary.hpp"

namespace tervalon {

bool is_english_word(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  for (unsigned char c : text) {
    // Any byte of a multi-byte character is outside ASCII and fails here.
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter && c != '-' && c != '\'') return false;
  }
  return true;
}

Result<std::string> lookup_system_dictionary(std::string_view word) {
  if (!is_english_word(word)) return fail("Select one English word");
  return fail("System dictionary is unavailable on this platform");
}

}  // namespace tervalon
