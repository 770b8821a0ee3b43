#pragma once
// Which paths the page may touch through the fs plugin: the application's own
// folders (allowed), the web view's data folder (denied; deny wins), and paths
// the reader picked in the open and save dialogs during this run.
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/folders.hpp"
#include "platform/result.hpp"

namespace tervalon::shell {

class FileScope {
 public:
  FileScope() = default;
  explicit FileScope(const Folders& folders);

  // Allows one picked path (a file, or a folder picked as such) until exit.
  void allow_picked(const std::filesystem::path& path);
  bool is_picked(const std::filesystem::path& path) const;
  // The normalised, symlink-resolved path when allowed, else
  // "forbidden path: <path>".
  Result<std::filesystem::path> check(const std::filesystem::path& path) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> allowed_dirs_;
  std::vector<std::filesystem::path> denied_dirs_;
  std::set<std::filesystem::path> picked_;
};

}  // namespace tervalon::shell
