#pragma once
// How every native-auth call runs: the handler, on the main thread, only finds
// the command and starts a runtime task for it; the task takes the arguments,
// runs the command and answers the call exactly once, also when the command
// throws, so no call of the page is left pending.
#include <memory>
#include <string_view>

#include "native-auth/native_auth_commands.hpp"
#include "platform/shell/invocation.hpp"

namespace tervalon::native_auth {

// Runs one command on a runtime worker and answers `call`, now or after
// handing it on.
using CommandRun = void (*)(const shell::Invocation& call, const NativeAuthServices& services);

// Takes the call (moving out of it) and returns true when `command` is one of
// the plugin's seven, matched exactly; any other name leaves the call as it
// is. The call is answered later, from its task.
bool dispatch_native_auth_command(std::string_view command, shell::Invocation& call,
                                  std::shared_ptr<const NativeAuthServices> services);

// Runs `run` for the call; a command that throws is answered with `fault`.
void run_command(CommandRun run, std::string_view fault, const shell::Invocation& call,
                 const NativeAuthServices& services) noexcept;

}  // namespace tervalon::native_auth
