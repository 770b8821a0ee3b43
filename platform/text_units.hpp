#pragma once
// The smallest units of text the door and the store read by hand: a hex digit
// and one UTF-8 sequence.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tervalon {

// 0-15, or -1 for anything that is not a hex digit.
inline int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The UTF-8 sequence at `at` (which must be inside `s`): a well-formed one
// with its length, or the maximal ill-formed subpart there (the lead byte and
// the continuation bytes that could still have begun a valid sequence), as
// the Unicode Standard and the WHATWG decoder count replacements.
struct Utf8Step {
  std::size_t length;
  bool valid;
};

inline Utf8Step utf8_step(std::string_view s, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return {1, true};
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= s.size()) return {i, false};
    const std::uint8_t first = i == 1 ? low : 0x80, last = i == 1 ? high : 0xBF;
    if (byte(at + i) < first || byte(at + i) > last) return {i, false};
  }
  return {length, true};
}

}  // namespace tervalon
