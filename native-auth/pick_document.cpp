#include "native-auth/native_auth_commands.hpp"

namespace tervalon::native_auth {

// The page picks books through the shell's open dialog on this platform.
CommandOutcome pick_document(const shell::Invocation&) { return fail("Use the platform book picker"); }

}  // namespace tervalon::native_auth
