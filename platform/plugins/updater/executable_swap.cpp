/*
 * Replaces the program on disk and starts the new one. The path and arguments of the running
 * process come from /proc; `replace_executable` writes a temporary file, flushes it and renames it
 * into place, and `start_executable` then spawns the result. A failure before the rename leaves
 * the old program untouched.
 */
#include "platform/plugins/updater/executable_swap.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "platform/files/file_io.hpp"
#include "platform/files/os_error.hpp"
#include "platform/files/unique_fd.hpp"

extern char** environ;

namespace tervalon::plugins::updater {
namespace {

using files::os_error_text;
using files::UniqueFd;

// Removes the temporary file unless the rename took it.
class PendingFile {
 public:
  explicit PendingFile(std::string path) : path_(std::move(path)) {}
  // An empty path means that `keep` was called and there is nothing to remove.
  ~PendingFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  const std::string& path() const { return path_; }
  void keep() { path_.clear(); }

 private:
  std::string path_;
};

}  // namespace

// Ask before `replace_executable`: once the running file has been replaced, Linux adds "
// (deleted)" to this link's text.
Result<std::filesystem::path> running_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail("the running executable could not be found: " + os_error_text(error));
  return path;
}

std::vector<std::string> running_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = 0;
  // Each argument ends in a NUL, so "app\0-x\0" gives "app" and "-x", and empty arguments are
  // kept. An unreadable file gives an empty list, for which `start_executable` has a fallback.
  while (start < text.size()) {
    const auto end = text.find('\0', start);
    arguments.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

Result<void> replace_executable(const std::filesystem::path& executable, std::span<const std::uint8_t> program) {
  const auto fail_with = [](const std::string& detail) {
    return fail("the update could not be installed: " + detail);
  };
  struct stat current {};
  if (::stat(executable.c_str(), &current) != 0) return fail_with(os_error_text(errno));

  // Same folder, so the rename stays on one file system and is atomic.
  std::string pattern = (executable.parent_path() / ("." + executable.filename().string() + ".update-XXXXXX")).string();
  UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd) return fail_with(os_error_text(errno));
  // `mkostemp` has written the real name into `pattern` by now; from here on every early return
  // removes the file.
  PendingFile pending(pattern);

  if (auto written = files::write_all(fd.get(), program); !written) return fail_with(written.error());
  // The temporary file starts as 0600 and could not be run. The mask drops the file type: 0100755
  // becomes 0755.
  if (::fchmod(fd.get(), current.st_mode & 07777) != 0) return fail_with(os_error_text(errno));
  // The data must be on disk before the rename, or a power cut could leave the final name on an
  // incomplete program.
  if (::fsync(fd.get()) != 0) return fail_with(os_error_text(errno));
  // Linux refuses to execute a file that is still open for writing.
  fd.reset();
  if (::rename(pending.path().c_str(), executable.c_str()) != 0) return fail_with(os_error_text(errno));
  pending.keep();

  // The rename itself must survive a power cut before the new program runs.
  UniqueFd folder(::open(executable.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The new program is already in place, so a failure here is not reported as a failed update.
  if (folder) ::fsync(folder.get());
  return {};
}

Result<void> start_executable(const std::filesystem::path& executable, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // `posix_spawn` wants mutable strings, hence the copies; `owned` must not change once `argv`
  // points into it. Without arguments the path serves as argv[0].
  std::vector<std::string> owned = arguments.empty() ? std::vector<std::string>{executable.string()} : arguments;
  for (auto& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t child = 0;
  // The error is the return value; `errno` is not used.
  const int error = ::posix_spawn(&child, executable.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return fail("the updated application could not be started: " + os_error_text(error));
  return {};
}

}  // namespace tervalon::plugins::updater
