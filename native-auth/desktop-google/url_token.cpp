/*
 * Turns random bytes and SHA-256 digests into URL-safe text; both kinds of token go through the
 * same `base64url`.
 */
#include "native-auth/desktop-google/url_token.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>

namespace tervalon::native_auth::desktop_google {

bool system_random(std::span<std::uint8_t> bytes) {
  return RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1;
}

std::string base64url(std::span<const std::uint8_t> bytes) {
  // `EVP_EncodeBlock` writes four characters per started group of three bytes and then a NUL,
  // hence the extra one. For 32 bytes the buffer holds 4 * 11 + 1 = 45, 44 are kept, and dropping
  // one "=" leaves 43.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(written));
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (auto& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

std::optional<std::string> random_url_token(const RandomSource& random) {
  std::array<std::uint8_t, 32> bytes{};
  if (!random(bytes)) return std::nullopt;
  return base64url(bytes);
}

std::string code_challenge(std::string_view verifier) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
  return base64url(digest);
}

}  // namespace tervalon::native_auth::desktop_google
