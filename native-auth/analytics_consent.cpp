#include "native-auth/native_auth_commands.hpp"

namespace tervalon::native_auth {

// The value is only checked for its kind: with no analytics of its own, this
// host has no consent to record.
CommandOutcome analytics_consent(const shell::Invocation& call) {
  auto accepted = shell::extract_value(call, "accepted");
  if (!accepted) return fail(accepted.error());
  if (!accepted.value().is_boolean()) {
    return fail(shell::argument_error(call, "accepted", shell::type_mismatch(accepted.value(), "a boolean")));
  }
  return fail("Native analytics is not configured for this platform");
}

}  // namespace tervalon::native_auth
