/*
 * Judges ids by their characters alone; the character check accepts an empty text, which only the
 * 36-byte length rule of `is_id_text` turns away.
 */
#include "native-storage/id_text.hpp"

#include <algorithm>

namespace tervalon::storage {

bool is_account_id_text(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
  });
}

bool is_id_text(std::string_view text) { return text.size() == 36 && is_account_id_text(text); }

}  // namespace tervalon::storage
