#include "english-word/english_word.hpp"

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

}  // namespace tervalon
