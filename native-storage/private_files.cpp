/*
 * Creates folders and files with their private modes given in the creating call itself, so they
 * never exist with wider ones.
 */
#include "native-storage/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace tervalon::storage {

Result<void> create_private_directories(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> missing;
  std::error_code error;
  // Walks upward, so the deepest folder comes first: for `/a/b/c` with only `/a` present it
  // collects `c`, then `b`, and the reversed loop below makes `b` first.
  for (auto path = dir; !path.empty(); path = path.parent_path()) {
    if (std::filesystem::exists(path, error)) break;
    missing.push_back(path);
    if (path == path.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST passes because another process may have made the folder meanwhile.
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
      return fail(std::system_category().message(errno));
    }
  }
  if (!std::filesystem::is_directory(dir, error)) {
    return fail(std::system_category().message(error ? error.value() : ENOTDIR));
  }
  return {};
}

void create_private_file_if_missing(const std::string& path) {
  // URI names and special names are the engine's own business.
  if (path.empty() || path.starts_with("file:") || path == ":memory:") return;
  // O_EXCL leaves an existing file untouched.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) ::close(fd);
}

}  // namespace tervalon::storage
