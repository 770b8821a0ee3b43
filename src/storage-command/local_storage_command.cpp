#include "src/storage-command/local_storage_command.hpp"

#include <exception>
#include <filesystem>
#include <string>
#include <utility>

#include "native-storage/storage_request.hpp"
#include "platform/folders.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/app_handle.hpp"

namespace tervalon {
namespace {

// Runs on a blocking-pool thread; whatever happens, the call is answered.
void answer_storage_request(const std::filesystem::path& dir, const std::string& action, const shell::Json& args,
                            const shell::ReplyChannel& reply) {
  try {
    auto written = storage::run_local_storage_request(dir, action, args);
    if (!written) return reply.reject(shell::Json(std::move(written).error()));
    reply.resolve_text(shell::JsonText{std::move(written).value()});
  } catch (const std::exception& error) {
    reply.reject(shell::Json(std::string("the storage task failed: ") + error.what()));
  } catch (...) {
    reply.reject(shell::Json("the storage task failed"));
  }
}

}  // namespace

void run_local_storage(shell::Invocation call) {
  try {
    auto action = shell::extract_string(call, "action");
    if (!action) return call.reply.reject(shell::Json(action.error()));
    auto args = shell::extract_value(call, "args");
    if (!args) return call.reply.reject(shell::Json(args.error()));
    if (call.app == nullptr) return call.reply.reject(shell::Json("the application is not running"));
    std::filesystem::path dir = call.app->folders().app_data;
    if (dir.empty()) return call.reply.reject(shell::Json("the application data directory could not be resolved"));

    call.app->runtime().spawn_blocking(
        [dir = std::move(dir), action = std::move(action).value(), args = std::move(args).value(),
         reply = call.reply] { answer_storage_request(dir, action, args, reply); });
  } catch (const std::exception& error) {
    call.reply.reject(shell::Json(std::string("the storage task could not start: ") + error.what()));
  } catch (...) {
    call.reply.reject(shell::Json("the storage task could not start"));
  }
}

}  // namespace tervalon
