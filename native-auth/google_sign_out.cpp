#include "native-auth/native_auth_commands.hpp"

namespace tervalon::native_auth {

// Nothing of a Google account is kept on this platform, so there is nothing to
// forget; the page's sign-out only needs the call to succeed.
CommandOutcome google_sign_out(const shell::Invocation&) { return shell::Json(nullptr); }

}  // namespace tervalon::native_auth
