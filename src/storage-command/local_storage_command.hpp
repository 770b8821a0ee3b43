#pragma once
#include "platform/shell/invocation.hpp"

namespace tervalon {

// The body of the `local_storage` task: extracts `action` and `args`, resolves
// the application data directory, runs the store request on the blocking pool
// and answers the call. Never throws; every failure is a rejected call.
void run_local_storage(shell::Invocation call);

}  // namespace tervalon
