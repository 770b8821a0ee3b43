/*
 * Checks a nonce and a Google client ID byte by byte against fixed ASCII sets.
 */
#include "native-auth/sign_in_rules.hpp"

namespace tervalon::native_auth {
namespace {

constexpr std::string_view kGoogleClientIdSuffix = ".apps.googleusercontent.com";
static_assert(kGoogleClientIdSuffix.size() == 27);

bool is_ascii_alphanumeric(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool is_valid_nonce(std::string_view nonce) {
  // Tested first, so the loop sees at most 128 bytes; 15 bytes fail and 16 may pass.
  if (nonce.size() < 16 || nonce.size() > 128) return false;
  for (unsigned char c : nonce) {
    // A byte of a multi-byte character is never in the set.
    if (!is_ascii_alphanumeric(c) && c != '-' && c != '_') return false;
  }
  return true;
}

bool is_google_client_id(std::string_view client_id) {
  // Only the ending is compared here; the loop below then covers the whole text, suffix included,
  // so its set has to contain ".".
  if (!client_id.ends_with(kGoogleClientIdSuffix)) return false;
  for (unsigned char c : client_id) {
    if (!is_ascii_alphanumeric(c) && c != '-' && c != '.' && c != '_') return false;
  }
  return true;
}

}  // namespace tervalon::native_auth
