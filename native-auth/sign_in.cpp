#include "native-auth/native_auth_commands.hpp"
#include "native-auth/sign_in_rules.hpp"

namespace tervalon::native_auth {

// Apple sign-in exists only in the Apple hosts; the challenge is still checked
// so that a malformed one gets the same sentence as everywhere.
CommandOutcome sign_in(const shell::Invocation& call) {
  auto nonce = shell::extract_string(call, "nonce");
  if (!nonce) return fail(nonce.error());
  if (!is_valid_nonce(nonce.value())) return fail("Invalid authorization challenge");
  return fail("Apple login is available only in the native Apple app");
}

}  // namespace tervalon::native_auth
