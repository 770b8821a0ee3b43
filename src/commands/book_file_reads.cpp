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

constexpr std::string_view kRangeTooLarge = "A range of a book file may hold at most 4 MiB";
constexpr std::string_view kTooManyRanges = "A call may ask for at most 4096 ranges of a book file";
static_assert(kMaxBookRange == 4ull * 1024 * 1024 && kMaxBookRanges == 4096, "the refusals name the bounds");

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

Result<std::uint64_t> unsigned_argument(const shell::Invocation& call, std::string_view key) {
  auto value = shell::extract_value(call, key);
  if (!value) return fail(value.error());
  if (!value.value().is_number_unsigned() &&
      !(value.value().is_number_integer() && value.value().get<std::int64_t>() >= 0)) {
    return fail("invalid args `" + std::string(key) + "` for command `" + call.command +
                "`: expected an unsigned integer");
  }
  return value.value().get<std::uint64_t>();
}

// A read checked and ready to wait in the queue.
using QueuedRead = std::function<Result<shell::Answer>()>;

Result<QueuedRead> read_range_call(const shell::Invocation& call) {
  auto path = shell::extract_string(call, "path");
  if (!path) return fail(path.error());
  auto offset = unsigned_argument(call, "offset");
  if (!offset) return fail(offset.error());
  auto length = unsigned_argument(call, "length");
  if (!length) return fail(length.error());
  if (length.value() > kMaxBookRange) return fail(std::string(kRangeTooLarge));
  return QueuedRead([app = call.app, path = path.value(), offset = offset.value(),
                                     length = length.value()]() -> Result<shell::Answer> {
                      auto bytes = read_book_range(app->file_scope(), app->folders().app_data, path, offset, length);
                      if (!bytes) return fail(bytes.error());
                      return shell::Answer(std::move(bytes).value());
                    });
}

Result<std::vector<BookRange>> ranges_argument(const shell::Invocation& call) {
  // Counted before the argument is copied: a stray call of a million ranges
  // is refused at once, not after a second of copying on the main thread.
  if (const auto* arguments = std::get_if<shell::Json>(&call.payload); arguments && arguments->is_object()) {
    const auto ranges = arguments->find("ranges");
    if (ranges != arguments->end() && ranges->is_array() && ranges->size() > kMaxBookRanges) {
      return fail(std::string(kTooManyRanges));
    }
  }
  auto value = shell::extract_value(call, "ranges");
  if (!value) return fail(value.error());
  const auto not_ranges = [&] {
    return fail("invalid args `ranges` for command `" + call.command + "`: expected a list of [offset, length] pairs");
  };
  const auto is_unsigned = [](const shell::Json& number) {
    return number.is_number_unsigned() || (number.is_number_integer() && number.get<std::int64_t>() >= 0);
  };
  if (!value.value().is_array()) return not_ranges();
  if (value.value().size() > kMaxBookRanges) return fail(std::string(kTooManyRanges));
  std::vector<BookRange> ranges;
  ranges.reserve(value.value().size());
  for (const auto& pair : value.value()) {
    if (!pair.is_array() || pair.size() != 2 || !is_unsigned(pair[0]) || !is_unsigned(pair[1])) return not_ranges();
    ranges.push_back({pair[0].get<std::uint64_t>(), pair[1].get<std::uint64_t>()});
  }
  return ranges;
}

Result<QueuedRead> read_ranges_call(const shell::Invocation& call) {
  auto path = shell::extract_string(call, "path");
  if (!path) return fail(path.error());
  auto ranges = ranges_argument(call);
  if (!ranges) return fail(ranges.error());
  // Refused before it waits its turn.
  std::uint64_t total = 0;
  for (const BookRange& range : ranges.value()) {
    if (range.length > kMaxBookRange - total) return fail(std::string(kRangeTooLarge));
    total += range.length;
  }
  return QueuedRead([app = call.app, path = path.value(), ranges = std::move(ranges).value()]()
                               -> Result<shell::Answer> {
                      auto bytes = read_book_ranges(app->file_scope(), app->folders().app_data, path, ranges);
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
  if (length > kMaxBookRange) return fail(std::string(kRangeTooLarge));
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
    if (range.length > kMaxBookRange - total) return fail(std::string(kRangeTooLarge));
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
  if (call.command == "read_book_range") check = read_range_call;
  if (call.command == "read_book_ranges") check = read_ranges_call;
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
