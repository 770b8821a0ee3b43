#include "src/commands/dispatch_app_command.hpp"

#include <utility>

#include "platform/runtime/runtime.hpp"
#include "platform/shell/app_handle.hpp"
#include "src/commands/book_file_reads.hpp"
#include "src/commands/document_import.hpp"
#include "src/commands/system_dictionary.hpp"
#include "src/storage-command/local_storage_command.hpp"

namespace tervalon {
namespace {

void start_local_storage(shell::Invocation call) {
  // Nothing waits for the task; it answers the call itself.
  call.app->runtime().spawn([call = std::move(call)]() mutable { run_local_storage(std::move(call)); });
}

void run_import(const shell::Invocation& call) {
  auto uri = shell::extract_string(call, "uri");
  if (!uri) return call.reply.reject(uri.error());
  auto id = shell::extract_string(call, "id");
  if (!id) return call.reply.reject(id.error());
  auto imported = import_native_document(*call.app, uri.value(), id.value());
  if (!imported) return call.reply.reject(imported.error());
  const ImportedDocument& copy = imported.value();
  call.reply.resolve(shell::Json::array({copy.path, copy.bytes, copy.sha256}));
}

void start_import(shell::Invocation call) {
  // A book of hundreds of megabytes takes a second or more to copy: on the
  // window's thread the window froze meanwhile and every fetch of the page
  // waited, the PDF engine's worker among them, which the open check needs next.
  call.app->runtime().spawn_blocking([call = std::move(call)] { run_import(call); });
}

void run_lookup(const shell::Invocation& call) {
  auto word = shell::extract_string(call, "word");
  if (!word) return call.reply.reject(word.error());
  auto definition = lookup_system_dictionary(word.value());
  if (!definition) return call.reply.reject(definition.error());
  call.reply.resolve(definition.value());
}

}  // namespace

AppCommands::AppCommands(BookReadQueue::Limits reads) : book_reads_(std::make_shared<BookReadQueue>(reads)) {}

bool AppCommands::dispatch_app_command(shell::Invocation& call) {
  const std::string& name = call.command;
  if (name == "local_storage") {
    start_local_storage(std::move(call));
    return true;
  }
  if (name == "import_native_document") {
    start_import(std::move(call));
    return true;
  }
  if (dispatch_book_file_read(call, *book_reads_)) return true;
  if (name == "lookup_system_dictionary") {
    shell::Invocation taken = std::move(call);
    run_lookup(taken);
    return true;
  }
  return false;
}

shell::CommandHandler app_command_handler() {
  return [commands = std::make_shared<AppCommands>()](shell::Invocation& call) {
    return commands->dispatch_app_command(call);
  };
}

}  // namespace tervalon
