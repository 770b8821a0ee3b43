#pragma once
#include "platform/shell/invocation.hpp"

namespace tervalon {

// The door of the app's own commands: `local_storage` and
// `import_native_document` (handed to the runtime) and
// `lookup_system_dictionary` (run in place).
// Returns false, leaving the call untouched, for any other name.
bool dispatch_app_command(shell::Invocation& call);

}  // namespace tervalon
