#pragma once
// Whether a text is exactly one JSON value (RFC 8259, strings in UTF-8),
// checked without building it: a listing passes stored rows on as they are,
// and checking each with the JSON library's own parser cost most of the call.
#include <string_view>

namespace tervalon::storage {

bool is_one_json_value(std::string_view text);

}  // namespace tervalon::storage
