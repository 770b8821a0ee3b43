#pragma once
// The length of a library book file, taken from the file itself: the reader
// hands the PDF engine this length, and a length from a synchronised record
// may describe another copy of the book, or nothing real.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/result.hpp"
#include "platform/shell/file_scope.hpp"

namespace tervalon {

namespace shell {
struct Invocation;
}

// The same paths as the range reads: files below the library's `books` folder.
Result<std::uint64_t> book_file_size(const shell::FileScope& scope, const std::filesystem::path& app_data,
                                     std::string_view relative);

// The app command `book_file_size` {path} (a number), on the runtime. False
// when the call is another command.
bool dispatch_book_file_size(shell::Invocation& call);

}  // namespace tervalon
