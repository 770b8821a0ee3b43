#pragma once
// What an import left in the library's `books` folder when its host was
// stopped before the import ended: removed when the next host starts, before
// its page can import again.
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/unique_fd.hpp"

namespace tervalon {

// Beside the library in the application data folder; every running host holds
// it shared, and only a host that gets it alone clears `books`.
inline constexpr std::string_view kBooksLockName = "books.lock";

struct StartCleanUp {
  // Held until the process ends, so that a host started meanwhile on the same
  // folder leaves this one's copies alone. Empty when it could not be taken.
  files::UniqueFd claim;
  // The names removed from `books`.
  std::vector<std::string> removed;
};

// Removes from `app_data`/books, and from nowhere else:
//  - `<id>.bin.partial`, a copy its host never finished;
//  - `<id>.bin`, a finished copy whose import ended before a book was
//    committed with it (the page was closed or the host stopped meanwhile);
//  - `<id>-<uuid>.bin`, a file the page wrote itself (a decrypted document, a
//    download) before the record that would name it.
// Only regular files last changed before `started` are removed, only while no
// other host runs on this folder, and only when no record of the library, of
// whichever account, names them. A finished copy also needs the library to
// have been read: while there is no library file, every finished copy stays;
// while it cannot be read, everything stays.
StartCleanUp remove_unfinished_imports(const std::filesystem::path& app_data, const timespec& started);

}  // namespace tervalon
