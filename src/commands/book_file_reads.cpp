#include "src/commands/book_file_reads.hpp"

#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <utility>

#include "platform/files/file_io.hpp"
#include "platform/files/os_error.hpp"
#include "platform/files/sha256_stream.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/app_handle.hpp"
#include "platform/shell/invocation.hpp"
#include "src/commands/book_range_request.hpp"
#include "src/commands/book_read_queue.hpp"

namespace tervalon {
namespace {

constexpr std::size_t kHashChunk = 1024 * 1024;

bool is_strictly_within(const std::filesystem::path& path, const std::filesystem::path& dir) {
  auto dir_it = dir.begin();
  auto path_it = path.begin();
  for (; dir_it != dir.end(); ++dir_it, ++path_it) {
    if (path_it == path.end() || *path_it != *dir_it) return false;
  }
  return path_it != path.end();
}

// Fills `into` from `offset` on, short only at the end of the file.
Result<std::uint64_t> read_at(int fd, std::span<std::uint8_t> into, std::uint64_t offset) {
  std::uint64_t filled = 0;
  while (filled < into.size()) {
    const ::ssize_t count =
        ::pread(fd, into.data() + filled, into.size() - filled, static_cast<::off_t>(offset + filled));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return fail(files::os_error_text(errno));
    if (count == 0) break;
    filled += static_cast<std::uint64_t>(count);
  }
  return filled;
}

Failure<std::string> not_book_file(std::string_view relative) {
  return fail(std::string(kNotBookFile) + ": " + std::string(relative));
}

// A read checked and ready to wait in the queue.
using QueuedRead = std::function<Result<shell::Answer>()>;

Result<QueuedRead> read_call(const shell::Invocation& call) {
  const auto* arguments = std::get_if<shell::Json>(&call.payload);
  if (arguments == nullptr) return fail(shell::extract_value(call, "path").error());
  auto request = parse_book_range_request(*arguments, call.command);
  if (!request) return fail(request.error());
  return QueuedRead([app = call.app, request = std::move(request).value()]() -> Result<shell::Answer> {
    const auto& scope = app->file_scope();
    const auto& data = app->folders().app_data;
    auto bytes = request.up_to_length
                     ? read_book_range(scope, data, request.path, request.ranges.front().offset,
                                       request.ranges.front().length)
                     : read_book_ranges(scope, data, request.path, request.ranges);
    if (!bytes) return fail(bytes.error());
    return shell::Answer(std::move(bytes).value());
  });
}

Result<QueuedRead> hash_call(const shell::Invocation& call) {
  auto path = shell::extract_string(call, "path");
  if (!path) return fail(path.error());
  return QueuedRead([app = call.app, path = path.value()]() -> Result<shell::Answer> {
                      auto digest = hash_book_file(app->file_scope(), app->folders().app_data, path);
                      if (!digest) return fail(digest.error());
                      return shell::Answer(shell::Json{{"size", digest.value().size}, {"sha256", digest.value().sha256}});
                    });
}

}  // namespace

Result<std::filesystem::path> book_file_path(const shell::FileScope& scope, const std::filesystem::path& app_data,
                                             std::string_view relative) {
  const std::filesystem::path named(relative);
  // Only the paths the library's own records use: relative to the data folder.
  if (relative.empty() || named.is_absolute() || relative.find('\0') != std::string_view::npos) {
    return not_book_file(relative);
  }
  auto resolved = scope.check(app_data / named);
  if (!resolved) return fail(resolved.error());
  // Links inside `books` that point elsewhere are judged by where they lead.
  auto books = shell::resolve_path(app_data / "books");
  if (!books || !is_strictly_within(resolved.value(), books.value())) return not_book_file(relative);
  return resolved;
}

Result<files::UniqueFd> open_book_file(const shell::FileScope& scope, const std::filesystem::path& app_data,
                                       std::string_view relative) {
  auto path = book_file_path(scope, app_data, relative);
  if (!path) return fail(path.error());
  auto fd = files::open_regular_file(path.value());
  if (!fd) return fail(fd.error());
  return fd;
}

Result<std::vector<std::uint8_t>> read_book_range(const shell::FileScope& scope, const std::filesystem::path& app_data,
                                                  std::string_view relative, std::uint64_t offset,
                                                  std::uint64_t length) {
  if (length > kMaxBookRange) return fail(std::string(kBookRangeTooLarge));
  auto fd = open_book_file(scope, app_data, relative);
  if (!fd) return fail(fd.error());
  std::vector<std::uint8_t> bytes(length);
  auto filled = read_at(fd.value().get(), std::span(bytes), offset);
  if (!filled) return fail(filled.error());
  bytes.resize(filled.value());
  return bytes;
}

Result<std::vector<std::uint8_t>> read_book_ranges(const shell::FileScope& scope,
                                                   const std::filesystem::path& app_data, std::string_view relative,
                                                   std::span<const BookRange> ranges) {
  std::uint64_t total = 0;
  for (const BookRange& range : ranges) {
    if (range.length > kMaxBookRange - total) return fail(std::string(kBookRangeTooLarge));
    total += range.length;
  }
  auto fd = open_book_file(scope, app_data, relative);
  if (!fd) return fail(fd.error());
  std::vector<std::uint8_t> bytes(total);
  std::uint64_t at = 0;
  for (const BookRange& range : ranges) {
    auto filled = read_at(fd.value().get(), std::span(bytes).subspan(at, range.length), range.offset);
    if (!filled) return fail(filled.error());
    if (filled.value() < range.length) {
      return fail("The book file ended before byte " + std::to_string(range.offset + range.length));
    }
    at += range.length;
  }
  return bytes;
}

Result<BookFileDigest> hash_book_file(const shell::FileScope& scope, const std::filesystem::path& app_data,
                                      std::string_view relative) {
  auto fd = open_book_file(scope, app_data, relative);
  if (!fd) return fail(fd.error());
  std::vector<std::uint8_t> buffer(kHashChunk);
  files::Sha256Stream digest;
  BookFileDigest result;
  for (;;) {
    auto count = files::read_some(fd.value().get(), buffer);
    if (!count) return fail(count.error());
    if (count.value() == 0) break;
    digest.update(std::span(buffer.data(), count.value()));
    result.size += count.value();
  }
  result.sha256 = digest.hex_digest();
  return result;
}

bool dispatch_book_file_read(shell::Invocation& call, BookReadQueue& queue) {
  Result<QueuedRead> (*check)(const shell::Invocation&) = nullptr;
  if (call.command == kReadBookRange || call.command == kReadBookRanges) check = read_call;
  if (call.command == "hash_book_file") check = hash_call;
  if (!check) return false;
  shell::Invocation taken = std::move(call);
  auto read = check(taken);
  if (!read) {
    taken.reply.reject(shell::Json(read.error()));
    // Its arguments may hold a million values, which take the main thread
    // most of a second to free.
    if (taken.app != nullptr) taken.app->runtime().spawn_blocking([gone = std::make_shared<shell::Invocation>(std::move(taken))] {});
    return true;
  }
  queue.submit([reply = taken.reply, run = std::move(read).value()] { shell::answer(reply, run()); });
  return true;
}

}  // namespace tervalon
