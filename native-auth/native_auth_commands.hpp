#pragma once
// The seven commands of the native-auth plugin. Each takes its arguments from
// the call by key, in a fixed order, before it tests any of them; the first
// argument that cannot be taken ends the command with the shell's argument
// error, which names the key and the command. On this platform only
// `google_sign_in` does real work; `google_sign_out` answers null and the
// others refuse with their fixed sentences.
#include <functional>
#include <memory>

#include "native-auth/desktop_sign_in.hpp"
#include "platform/result.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/app_handle.hpp"
#include "platform/shell/invocation.hpp"

namespace tervalon::native_auth {

// What a command that answers at once ends with: its value (null when it has
// none), or its error text, which the page receives as the rejection.
using CommandOutcome = Result<shell::Json>;

// Hands a task to the runtime's blocking pool of `app`.
void start_on_blocking_pool(shell::AppHandle& app, runtime::Task task);

// What the commands use beyond the call itself.
struct NativeAuthServices {
  DesktopSignIn desktop_sign_in;
  // Throws when no thread can take the task.
  std::function<void(shell::AppHandle& app, runtime::Task task)> start_blocking = start_on_blocking_pool;
};

CommandOutcome google_sign_out(const shell::Invocation& call);
CommandOutcome sign_in(const shell::Invocation& call);
CommandOutcome pick_document(const shell::Invocation& call);
CommandOutcome open_dictionary(const shell::Invocation& call);
CommandOutcome analytics_event(const shell::Invocation& call);
CommandOutcome analytics_consent(const shell::Invocation& call);

// Checks the call, then runs the desktop sign-in on the blocking pool; the
// call is answered from there, exactly once whatever becomes of the flow.
void google_sign_in(const shell::Invocation& call, const NativeAuthServices& services);

}  // namespace tervalon::native_auth
