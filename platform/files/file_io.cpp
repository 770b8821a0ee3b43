/*
 * Wraps POSIX file calls so that failures come back as Result values with a display text. Both
 * functions that open a file go through open_checked, which hands out a descriptor only after
 * fstat shows a regular file. The read, write and flush helpers take a descriptor that the caller
 * keeps owning, and retry calls that a signal interrupted.
 */
#include "platform/files/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/os_error.hpp"

namespace tervalon::files {
namespace {

Result<void> require_regular(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(os_error_text(errno));
  if (S_ISDIR(info.st_mode)) return fail(os_error_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return fail("not a regular file");
  return {};
}

Result<UniqueFd> open_checked(const std::filesystem::path& path, int flags, unsigned mode) {
  UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode));
  if (!fd) return fail(os_error_text(errno));
  // The type is checked on the open descriptor rather than on the path, so the path cannot come to
  // name something else in between.
  if (auto regular = require_regular(fd.get()); !regular) return fail(regular.error());
  return fd;
}

}  // namespace

Result<UniqueFd> open_regular_file(const std::filesystem::path& path) { return open_checked(path, O_RDONLY, 0); }

Result<UniqueFd> open_file_for_writing(const std::filesystem::path& path, int flags, unsigned mode) {
  // Truncation waits until the path is known to be a regular file.
  const bool truncate = (flags & O_TRUNC) != 0;
  auto fd = open_checked(path, (flags & ~O_TRUNC) | O_WRONLY, mode);
  if (fd && truncate && ::ftruncate(fd.value().get(), 0) != 0) return fail(os_error_text(errno));
  return fd;
}

Result<std::size_t> read_some(int fd, std::span<std::uint8_t> buffer) {
  for (;;) {
    ssize_t count = ::read(fd, buffer.data(), buffer.size());
    // An empty buffer also yields 0, which a caller cannot tell from the end of the file.
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return fail(os_error_text(errno));
  }
}

Result<void> write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    // After a partial write only the rest is offered again: with 4 of 10 bytes taken, the next
    // call gets 6.
    bytes = bytes.subspan(static_cast<std::size_t>(count));
  }
  return {};
}

Result<void> flush_to_disk(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return fail(os_error_text(errno));
  }
  return {};
}

Result<void> flush_file_and_folder(int fd, const std::filesystem::path& path) {
  if (auto flushed = flush_to_disk(fd); !flushed) return flushed;
  return flush_folder_of(path);
}

Result<void> flush_folder_of(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  // A bare name such as `notes.txt` has no parent path and lies in the working directory.
  if (folder.empty()) folder = ".";
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return fail(os_error_text(errno));
  return flush_to_disk(dir.get());
}

Result<std::vector<std::uint8_t>> read_to_end(int fd) {
  std::vector<std::uint8_t> bytes;
  struct stat info {};
  // The size is only a hint that saves reallocations; the loop goes on until a read returns 0, so
  // a file that grows or reports size 0 is still read to its end.
  if (::fstat(fd, &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    auto count = read_some(fd, chunk);
    if (!count) return fail(count.error());
    if (count.value() == 0) return bytes;
    bytes.insert(bytes.end(), chunk, chunk + count.value());
  }
}

}  // namespace tervalon::files
