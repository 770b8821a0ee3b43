#pragma once
// The shape of the ids of books and accounts: UUID texts, of which only the
// length and the characters are checked, so the hyphens may stand anywhere.
#include <string_view>

namespace tervalon::storage {

// Only the characters of an id: hex digits of either case and "-".
bool is_account_id_text(std::string_view text);

// Exactly 36 bytes that pass `is_account_id_text`.
bool is_id_text(std::string_view text);

}  // namespace tervalon::storage
