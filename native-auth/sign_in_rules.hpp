#pragma once
// The two texts a sign-in command checks before anything else happens: the
// service's authorization challenge and the OAuth client ID that the caller
// names. Single passes over the bytes; nothing is allocated.
#include <string_view>

namespace tervalon::native_auth {

// 16 to 128 bytes, each an ASCII letter, an ASCII digit, "-" or "_".
bool is_valid_nonce(std::string_view nonce);

// At least the 27 bytes of Google's client-ID domain suffix, ending with it
// exactly, and every byte an ASCII letter, an ASCII digit, "-", "." or "_".
bool is_google_client_id(std::string_view client_id);

}  // namespace tervalon::native_auth
