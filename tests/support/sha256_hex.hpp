#pragma once
// The SHA-256 of a text as 64 lower-case hex digits, computed apart from the
// code under test.
#include <openssl/sha.h>

#include <string>

namespace tervalon::test_support {

inline std::string sha256_hex(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xf];
  }
  return hex;
}

}  // namespace tervalon::test_support
