/*
 * Looks a command up by name in a fixed table and runs it as a runtime task. The dispatcher takes
 * the call over only after a match; the task then goes through run_command, which turns an
 * exception into the table's fault text. Commands that return an outcome are adapted to the common
 * signature, which google_sign_in already has.
 */
#include "native-auth/command_frame.hpp"

#include <array>
#include <string>
#include <utility>

#include "platform/plugins/common/plugin_call.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/app_handle.hpp"

namespace tervalon::native_auth {
namespace {

// With the command as a template argument, each instantiation is a plain function that fits
// CommandRun.
template <CommandOutcome (*command)(const shell::Invocation&)>
void answer_at_once(const shell::Invocation& call, const NativeAuthServices&) {
  shell::answer(call.reply, command(call));
}

struct NativeAuthCommand {
  std::string_view name;
  CommandRun run;
  // The answer when the command throws or its task cannot start.
  std::string_view fault;
};

const std::array<NativeAuthCommand, 7> kCommands{{
    {"sign_in", answer_at_once<sign_in>, "the sign_in command failed"},
    {"pick_document", answer_at_once<pick_document>, "the pick_document command failed"},
    {"google_sign_in", google_sign_in, "Google authorization failed"},
    {"google_sign_out", answer_at_once<google_sign_out>, "the google_sign_out command failed"},
    {"open_dictionary", answer_at_once<open_dictionary>, "the open_dictionary command failed"},
    {"analytics_event", answer_at_once<analytics_event>, "the analytics_event command failed"},
    {"analytics_consent", answer_at_once<analytics_consent>, "the analytics_consent command failed"},
}};

// The result points into a table with static storage, so a task may keep it after the dispatcher
// returns.
const NativeAuthCommand* find_command(std::string_view name) {
  for (const auto& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace

void run_command(CommandRun run, std::string_view fault, const shell::Invocation& call,
                 const NativeAuthServices& services) noexcept {
  try {
    run(call, services);
  } catch (...) {
    // Ignored when the command had answered before it threw.
    call.reply.reject(shell::Json(std::string(fault)));
  }
}

bool dispatch_native_auth_command(std::string_view name, shell::Invocation& call,
                                  std::shared_ptr<const NativeAuthServices> services) {
  const NativeAuthCommand* command = find_command(name);
  if (command == nullptr) return false;
  plugins::name_call(call, command->name);
  shell::Invocation taken = std::move(call);
  // Copied before the spawn, so the catch below can still reject the call.
  const shell::ReplyChannel reply = taken.reply;
  try {
    taken.app->runtime().spawn([command, taken, services = std::move(services)] {
      run_command(command->run, command->fault, taken, *services);
    });
  } catch (...) {
    reply.reject(shell::Json(std::string(command->fault)));
  }
  // True even after a failed spawn: the call was moved from and already rejected here.
  return true;
}

}  // namespace tervalon::native_auth
