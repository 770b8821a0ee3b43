/*
 * Turns name and value pairs into form-encoded text and back. Encoding works byte by byte and
 * knows nothing of characters; decoding ends with a repair to valid UTF-8, so ill-formed bytes do
 * not survive a round trip.
 */
#include "native-auth/desktop-google/form_encoding.hpp"

#include <algorithm>

#include "platform/shell/text_codec.hpp"

namespace tervalon::native_auth::desktop_google {
namespace {

bool stays_as_is(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
         c == '.' || c == '_';
}

void append_encoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if (stays_as_is(c)) {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      // The high four bits pick the first digit and the low four the second: "/" is 0x2F and
      // becomes "%2F".
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
}

std::string decode_component(std::string_view text) {
  std::string spaced(text);
  // Plus signs go first, while an encoded plus is still "%2B": "a%2Bb+c" becomes "a+b c". After
  // decoding, the two could not be told apart.
  for (auto& c : spaced) {
    if (c == '+') c = ' ';
  }
  return shell::to_valid_utf8(shell::percent_decode(spaced));
}

}  // namespace

std::string form_urlencode(const FormPairs& pairs) {
  std::string out;
  for (const auto& pair : pairs) {
    // Even a pair with empty name and value has written its "=", so only the first pair finds the
    // output empty.
    if (!out.empty()) out.push_back('&');
    append_encoded(out, pair.name);
    out.push_back('=');
    append_encoded(out, pair.value);
  }
  return out;
}

FormPairs parse_form_query(std::string_view query) {
  FormPairs pairs;
  std::size_t start = 0;
  // After the last piece, start is size + 1 and ends the loop. For "a=1&" it goes 0, 4, 5, with an
  // empty piece at 4.
  while (start <= query.size()) {
    const auto end = std::min(query.find('&', start), query.size());
    const auto piece = query.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    const auto equals = piece.find('=');
    if (equals == std::string_view::npos) {
      pairs.push_back({decode_component(piece), {}});
    } else {
      pairs.push_back({decode_component(piece.substr(0, equals)), decode_component(piece.substr(equals + 1))});
    }
  }
  return pairs;
}

}  // namespace tervalon::native_auth::desktop_google
