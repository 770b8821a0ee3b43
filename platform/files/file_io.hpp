#pragma once
// Plain reads and writes on one descriptor, for the file plugin and the
// document import. Errors are the system's display text.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/files/unique_fd.hpp"
#include "platform/result.hpp"

namespace tervalon::files {

// Opens a regular file for reading. Opening does not wait (a FIFO with no
// writer would block forever), and anything but a regular file, a folder
// included, is refused before a byte is read.
Result<UniqueFd> open_regular_file(const std::filesystem::path& path);

// Opens a file for writing with the given open flags (O_CREAT, O_TRUNC, ...);
// refuses anything but a regular file at that path.
Result<UniqueFd> open_file_for_writing(const std::filesystem::path& path, int flags, unsigned mode);

// One read into `buffer`; 0 at the end. An interrupted read is retried.
Result<std::size_t> read_some(int fd, std::span<std::uint8_t> buffer);
// Writes every byte; interrupted or partial writes are continued.
Result<void> write_all(int fd, std::span<const std::uint8_t> bytes);
Result<std::vector<std::uint8_t>> read_to_end(int fd);
// Waits until the written bytes are on the disk: a record naming the file is
// committed only after the write answered.
Result<void> flush_to_disk(int fd);
// Flushes the file and then its folder: a file created by this write only
// keeps its name after a power cut once the folder entry is on the disk too.
Result<void> flush_file_and_folder(int fd, const std::filesystem::path& path);
// Flushes the folder that holds `path`: a name given by a rename reaches the disk.
Result<void> flush_folder_of(const std::filesystem::path& path);

}  // namespace tervalon::files
