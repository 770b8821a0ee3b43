#pragma once
#include <memory>
#include <string>
#include <utility>

#include "platform/shell/invocation.hpp"
#include "src/commands/book_read_queue.hpp"
#include "src/commands/book_road.hpp"
#include "src/commands/page_copies.hpp"

namespace tervalon {

// The door of the app's own commands, with what they share while the
// application runs: `local_storage` and `import_native_document` (handed to
// the runtime), the reads of book files (in their own queue) and
// `lookup_system_dictionary` (run in place). The copies that imports make for
// the page go with the page when no record names them.
class AppCommands {
 public:
  explicit AppCommands(BookReadQueue::Limits reads = {});

  // Returns false, leaving the call untouched, for any other name.
  bool dispatch_app_command(shell::Invocation& call);

  // Starts the loopback road for book bytes beside the door, its reads in the
  // same queue; its origin and key, for the page.
  Result<std::pair<std::string, std::string>> open_book_road(shell::AppHandle& app);

 private:
  void start_local_storage(shell::Invocation call);
  void start_import(shell::Invocation call);
  // Once, from the first call: the page's going is heard from then on.
  void listen_for_page_gone(shell::AppHandle& app);

  std::shared_ptr<BookReadQueue> book_reads_;
  std::unique_ptr<BookRoad> book_road_;
  std::shared_ptr<PageCopies> copies_ = std::make_shared<PageCopies>();
  bool listening_ = false;
};

// The app's command handler for the builder: `commands` for the life of the
// application.
shell::CommandHandler app_command_handler(std::shared_ptr<AppCommands> commands = std::make_shared<AppCommands>());

}  // namespace tervalon
