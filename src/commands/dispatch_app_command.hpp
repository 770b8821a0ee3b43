#pragma once
#include <memory>

#include "platform/shell/invocation.hpp"
#include "src/commands/book_read_queue.hpp"

namespace tervalon {

// The door of the app's own commands, with what they share while the
// application runs: `local_storage` and `import_native_document` (handed to
// the runtime), the reads of book files (in their own queue) and
// `lookup_system_dictionary` (run in place).
class AppCommands {
 public:
  explicit AppCommands(BookReadQueue::Limits reads = {});

  // Returns false, leaving the call untouched, for any other name.
  bool dispatch_app_command(shell::Invocation& call);

 private:
  std::shared_ptr<BookReadQueue> book_reads_;
};

// The app's command handler for the builder: one AppCommands for the life of
// the application.
shell::CommandHandler app_command_handler();

}  // namespace tervalon
