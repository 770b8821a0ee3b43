/*
 * Answers the page's call for the byte length of a book file: the dispatcher claims the call by
 * its name and moves it into a runtime task, which opens the file, measures it and settles the
 * reply.
 */
#include "src/commands/book_file_size.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/files/os_error.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/app_handle.hpp"
#include "platform/shell/invocation.hpp"
#include "src/commands/book_file_reads.hpp"

namespace tervalon {

Result<std::uint64_t> book_file_size(const shell::FileScope& scope, const std::filesystem::path& app_data,
                                     std::string_view relative) {
  auto fd = open_book_file(scope, app_data, relative);
  if (!fd) return fail(fd.error());
  // Measured through the open descriptor, so a file swapped in at the same path meanwhile is not
  // the one counted.
  struct ::stat status {};
  if (::fstat(fd.value().get(), &status) != 0) return fail(files::os_error_text(errno));
  return static_cast<std::uint64_t>(status.st_size);
}

bool dispatch_book_file_size(shell::Invocation& call) {
  // On false the call is untouched and another dispatcher may try it.
  if (call.command != "book_file_size") return false;
  shell::AppHandle* app = call.app;
  app->runtime().spawn([call = std::move(call)] {
    auto path = shell::extract_string(call, "path");
    if (!path) return call.reply.reject(path.error());
    auto size = book_file_size(call.app->file_scope(), call.app->folders().app_data, path.value());
    if (!size) return call.reply.reject(size.error());
    call.reply.resolve(shell::Json(size.value()));
  });
  return true;
}

}  // namespace tervalon
