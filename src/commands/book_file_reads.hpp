#pragma once
// The page's reads of library book files in pieces: a byte range of one file,
// or the file's size and SHA-256 taken by the host. A book of hundreds of
// megabytes then never crosses the IPC bridge whole.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_io.hpp"
#include "platform/result.hpp"
#include "platform/shell/file_scope.hpp"

namespace tervalon {

namespace shell {
struct Invocation;
}
class BookReadQueue;

// The refusal of any path that is not a file below the library's `books`
// folder.
inline constexpr std::string_view kNotBookFile = "Only files in the library's books folder can be read in parts";

// The most one answer carries, and the most ranges one call asks for: the
// page reads larger spans, and more ranges, in several calls (each a share of
// its budget of bytes in flight). A call of a million ranges is refused before
// anything is read.
inline constexpr std::uint64_t kMaxBookRange = 4ull * 1024 * 1024;
inline constexpr std::size_t kMaxBookRanges = 4096;
// Their refusals, whose words the page has always seen.
inline constexpr std::string_view kBookRangeTooLarge = "A range of a book file may hold at most 4 MiB";
inline constexpr std::string_view kTooManyBookRanges = "A call may ask for at most 4096 ranges of a book file";
static_assert(kMaxBookRange == 4ull * 1024 * 1024 && kMaxBookRanges == 4096, "the refusals name the bounds");

// `relative` (as a book's `filePath` names it, relative to `app_data`)
// resolved, when it is a file below `app_data`/books inside the file scope.
Result<std::filesystem::path> book_file_path(const shell::FileScope& scope, const std::filesystem::path& app_data,
                                             std::string_view relative);

// The book file that `relative` names, opened for reading.
Result<files::UniqueFd> open_book_file(const shell::FileScope& scope, const std::filesystem::path& app_data,
                                       std::string_view relative);

// Up to `length` bytes from `offset`; fewer at the end of the file, none past
// it.
Result<std::vector<std::uint8_t>> read_book_range(const shell::FileScope& scope, const std::filesystem::path& app_data,
                                                  std::string_view relative, std::uint64_t offset,
                                                  std::uint64_t length);

struct BookRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// Every range whole, one after another. The PDF engine asks for many small
// ranges at once (the page objects of a scanned book on opening), and each
// call through the bridge costs more than its read. A range that reaches past
// the end of the file fails the call.
Result<std::vector<std::uint8_t>> read_book_ranges(const shell::FileScope& scope,
                                                   const std::filesystem::path& app_data, std::string_view relative,
                                                   std::span<const BookRange> ranges);

struct BookFileDigest {
  std::uint64_t size = 0;
  std::string sha256;  // lower-case hex
};

Result<BookFileDigest> hash_book_file(const shell::FileScope& scope, const std::filesystem::path& app_data,
                                      std::string_view relative);

// The app commands `read_book_range` {path, offset, length} (raw bytes),
// `read_book_ranges` {path, ranges: [[offset, length], ...]} (raw bytes) and
// `hash_book_file` {path} ({size, sha256}); they wait their turn in `queue`,
// never on the runtime that the store's calls need. False when the call is
// none of them.
bool dispatch_book_file_read(shell::Invocation& call, BookReadQueue& queue);

}  // namespace tervalon
