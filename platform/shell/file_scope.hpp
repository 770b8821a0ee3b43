#pragma once
// Which paths the page may touch through the fs plugin: the application's own
// folders (allowed), the web view's data folder (denied; deny wins), and paths
// the reader picked in the open and save dialogs during this run. The
// library's book files are never read whole: a book of hundreds of megabytes
// would cross the bridge in one answer, so they are read in bounded ranges
// only, by the book-file commands.
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folders.hpp"
#include "platform/result.hpp"

namespace tervalon::shell {

// Which dialog a path was picked in. Only documents chosen in the open dialog
// may be copied into the library; both kinds join the file scope.
enum class PickedIn { open_dialog, save_dialog };

// What a call does with the path: a whole read is refused below the books folder.
enum class Access { any, whole_read };

class FileScope {
 public:
  FileScope() = default;
  explicit FileScope(const Folders& folders);

  // Allows one picked path (a file, or a folder picked as such, with
  // everything below it) until exit.
  void allow_picked(const std::filesystem::path& path, PickedIn dialog = PickedIn::open_dialog);
  // True when the path, once resolved, is a file picked in the open dialog
  // during this run.
  bool is_picked(const std::filesystem::path& path) const;
  // The normalised, symlink-resolved path when allowed, else
  // "forbidden path: <path>" (or the book-file refusal of a whole read).
  Result<std::filesystem::path> check(const std::filesystem::path& path, Access access = Access::any) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> allowed_dirs_;
  std::vector<std::filesystem::path> denied_dirs_;
  std::vector<std::filesystem::path> no_whole_reads_;  // the library's books folder
  std::set<std::filesystem::path> picked_;         // files, either dialog
  std::set<std::filesystem::path> picked_dirs_;    // folders picked as such
  std::set<std::filesystem::path> opened_;         // files picked in the open dialog
};

// A path made absolute, with ".", ".." and repeated separators folded and the
// symlinks of its existing part resolved; an error when it cannot be resolved.
Result<std::filesystem::path> resolve_path(const std::filesystem::path& path);

// The refusal of a whole read of a book file.
inline constexpr std::string_view kBookFilesReadInRanges = "book files are read in ranges only: ";

}  // namespace tervalon::shell
