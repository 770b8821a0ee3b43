#pragma once
// The PKCE code verifier and the OAuth state of a sign-in: 256 random bits as
// 43 characters of unpadded URL-safe base64, which travel in a query
// unchanged; and the S256 code challenge of a verifier.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tervalon::native_auth::desktop_google {

// Fills the bytes from a cryptographically secure source; false when the
// source failed, and the bytes must then not be used.
using RandomSource = std::function<bool(std::span<std::uint8_t> bytes)>;

// The system's source (OpenSSL's generator, seeded by the kernel).
bool system_random(std::span<std::uint8_t> bytes);

// Nothing when the source failed: a token from unfilled bytes would be guessable.
std::optional<std::string> random_url_token(const RandomSource& random = system_random);

// SHA-256 of the verifier's bytes, as unpadded URL-safe base64 (43 characters).
std::string code_challenge(std::string_view verifier);

// Unpadded base64 with the URL-safe alphabet "A-Za-z0-9-_".
std::string base64url(std::span<const std::uint8_t> bytes);

}  // namespace tervalon::native_auth::desktop_google
