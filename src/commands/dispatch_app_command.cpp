#include "src/commands/dispatch_app_command.hpp"

#include <cstdint>
#include <optional>
#include <utility>

#include "platform/folders.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/app_handle.hpp"
#include "platform/shell/bridge_script.hpp"
#include "platform/shell/ipc_protocol.hpp"
#include "src/commands/book_file_reads.hpp"
#include "src/commands/book_file_size.hpp"
#include "src/commands/document_import.hpp"
#include "src/commands/system_dictionary.hpp"
#include "src/commands/web_process_cost.hpp"
#include "src/storage-command/local_storage_command.hpp"

namespace tervalon {
namespace {

// Hands a call's answer on as it came.
void forward(const shell::ReplyChannel& to, shell::Response response) {
  if (!response.resolved) return to.reject(std::get<shell::Json>(std::move(response.body)));
  if (auto* bytes = std::get_if<shell::Bytes>(&response.body)) return to.resolve_bytes(std::move(*bytes));
  if (auto* text = std::get_if<shell::JsonText>(&response.body)) return to.resolve_text(std::move(*text));
  to.resolve(std::get<shell::Json>(std::move(response.body)));
}

Result<ImportedDocument> run_import(const shell::Invocation& call) {
  auto uri = shell::extract_string(call, "uri");
  if (!uri) return fail(uri.error());
  auto id = shell::extract_string(call, "id");
  if (!id) return fail(id.error());
  // Optional: the most bytes the page takes of this document.
  std::optional<std::uint64_t> max_bytes;
  const auto& arguments = std::get<shell::Json>(call.payload);
  if (auto limit = arguments.find("maxBytes"); limit != arguments.end() && !limit->is_null()) {
    if (!limit->is_number_integer() || (!limit->is_number_unsigned() && limit->get<std::int64_t>() < 0)) {
      return fail(shell::argument_error(call, "maxBytes", shell::type_mismatch(*limit, "an unsigned integer")));
    }
    max_bytes = limit->get<std::uint64_t>();
  }
  return import_native_document(*call.app, uri.value(), id.value(), max_bytes);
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

void AppCommands::start_local_storage(shell::Invocation call) {
  // The answer notes the call's end, for the page's copies that wait on it.
  const std::uint64_t ticket = copies_->store_call_started();
  call.reply = shell::ReplyChannel([to = call.reply, copies = copies_, ticket](shell::Response response) {
    forward(to, std::move(response));
    copies->store_call_ended(ticket);
  });
  // Nothing waits for the task; it answers the call itself.
  call.app->runtime().spawn([call = std::move(call)]() mutable { run_local_storage(std::move(call)); });
}

void AppCommands::start_import(shell::Invocation call) {
  // A book of hundreds of megabytes takes a second or more to copy: on the
  // window's thread the window froze meanwhile and every fetch of the page
  // waited, the PDF engine's worker among them, which the open check needs next.
  call.app->runtime().spawn_blocking([call = std::move(call), copies = copies_, page = copies_->page()] {
    auto imported = run_import(call);
    if (!imported) return call.reply.reject(imported.error());
    const ImportedDocument& copy = imported.value();
    const std::string name = std::filesystem::path(copy.path).filename().string();
    if (!copies->copied(page, name)) {
      // The page that asked went while the copy was made: no one takes it.
      remove_unnamed_copies(call.app->folders().app_data, {name});
      return call.reply.reject("The page that asked for the copy is gone");
    }
    call.reply.resolve(shell::Json::array({copy.path, copy.bytes, copy.sha256}));
  });
}

void AppCommands::listen_for_page_gone(shell::AppHandle& app) {
  if (listening_) return;
  listening_ = true;
  app.on_page_gone([copies = copies_, reads = book_reads_, app = &app] {
    reads->drop_waiting();
    auto gone = copies->page_gone();
    if (gone.copies.empty()) return;
    app->runtime().spawn_blocking([copies, gone = std::move(gone), data = app->folders().app_data] {
      // Its last commits first: a copy they name was taken.
      copies->wait_for_store_calls(gone.store_calls, std::chrono::seconds(30));
      remove_unnamed_copies(data, gone.copies);
    });
  });
}

bool AppCommands::dispatch_app_command(shell::Invocation& call) {
  const std::string& name = call.command;
  if (call.app != nullptr) listen_for_page_gone(*call.app);
  if (name == "local_storage") {
    start_local_storage(std::move(call));
    return true;
  }
  if (name == "import_native_document") {
    start_import(std::move(call));
    return true;
  }
  if (dispatch_book_file_read(call, *book_reads_)) return true;
  if (dispatch_book_file_size(call)) return true;
  if (dispatch_web_process_cost(call)) return true;
  if (name == "lookup_system_dictionary") {
    shell::Invocation taken = std::move(call);
    run_lookup(taken);
    return true;
  }
  return false;
}

Result<std::pair<std::string, std::string>> AppCommands::open_book_road(shell::AppHandle& app) {
  auto road = BookRoad::start(app.file_scope(), app.folders().app_data,
                              {std::string(shell::kAppOrigin), shell::new_invoke_key()}, *book_reads_);
  if (!road) return fail(road.error());
  book_road_ = std::move(road).value();
  return std::pair{book_road_->origin(), book_road_->key()};
}

shell::CommandHandler app_command_handler(std::shared_ptr<AppCommands> commands) {
  return [commands = std::move(commands)](shell::Invocation& call) {
    return commands->dispatch_app_command(call);
  };
}

}  // namespace tervalon
