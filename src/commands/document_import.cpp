#include "src/commands/document_import.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <span>
#include <thread>
#include <system_error>
#include <vector>

#include "native-storage/id_text.hpp"
#include "platform/files/file_io.hpp"
#include "platform/files/os_error.hpp"
#include "platform/files/sha256_stream.hpp"
#include "platform/shell/app_handle.hpp"
#include "src/commands/document_source.hpp"

namespace tervalon {
namespace {

// A book of hundreds of megabytes is copied and hashed in one pass, in pieces
// large enough to need few calls and small enough to stay in the processor's
// cache from the read through the write to the hash: with 1 MiB pieces a copy
// of 200 MB took 0.4-1.2 s, against 0.35-0.4 s with these.
constexpr std::size_t kChunk = 256 * 1024;

struct Copied {
  std::uint64_t bytes = 0;
  std::string sha256;
};

// Hashes the pieces of a copy on a thread of its own, in order, while the next
// ones are read and written: a copy of 200 MB with its hash took 0.35-0.4 s in
// one thread, 0.3 s with the hash beside it. A few pieces take turns; the copy
// waits when all of them are still being hashed.
class HashBehind {
 public:
  HashBehind() : worker_([this] { run(); }) {}
  ~HashBehind() { finish(); }
  HashBehind(const HashBehind&) = delete;
  HashBehind& operator=(const HashBehind&) = delete;

  // The piece to read into next.
  std::span<std::uint8_t> next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return handed_ - hashed_ < kPieces; });
    return pieces_[handed_ % kPieces];
  }

  // The piece from `next`, holding `count` bytes, goes to the hash.
  void hand_over(std::size_t count) {
    const std::lock_guard lock(mutex_);
    lengths_[handed_ % kPieces] = count;
    ++handed_;
    changed_.notify_all();
  }

  // Of every piece handed over; the hash ends here.
  std::string hex_digest() {
    finish();
    return digest_.hex_digest();
  }

 private:
  static constexpr std::size_t kPieces = 4;

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return hashed_ < handed_ || closing_; });
      if (hashed_ == handed_) return;
      const std::size_t slot = hashed_ % kPieces;
      lock.unlock();
      digest_.update(std::span(pieces_[slot].data(), lengths_[slot]));
      lock.lock();
      ++hashed_;
      changed_.notify_all();
    }
  }

  void finish() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
      changed_.notify_all();
    }
    if (worker_.joinable()) worker_.join();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<std::uint8_t>> pieces_ =
      std::vector<std::vector<std::uint8_t>>(kPieces, std::vector<std::uint8_t>(kChunk));
  std::array<std::size_t, kPieces> lengths_{};
  std::uint64_t handed_ = 0;
  std::uint64_t hashed_ = 0;
  bool closing_ = false;
  files::Sha256Stream digest_;
  std::thread worker_;  // last: it starts once everything it uses is there
};

// The hash is taken of the bytes as they were written, so the page need not
// read the copy back to learn it.
Result<Copied> copy_all(int from, int to, std::optional<std::uint64_t> max_bytes) {
  HashBehind hash;
  Copied copied;
  for (;;) {
    const std::span buffer = hash.next();
    auto count = files::read_some(from, buffer);
    if (!count) return fail(count.error());
    if (count.value() == 0) break;
    if (max_bytes && copied.bytes + count.value() > *max_bytes) return fail(std::string(kDocumentTooLarge));
    auto written = files::write_all(to, buffer.first(count.value()));
    if (!written) return fail(written.error());
    hash.hand_over(count.value());
    copied.bytes += count.value();
  }
  copied.sha256 = hash.hex_digest();
  return copied;
}

// The bytes reach the disk before the name does: after a crash a file named
// `<id>.bin` is always whole.
Result<void> finish_copy(int fd, const std::filesystem::path& unfinished, const std::filesystem::path& destination) {
  if (auto flushed = files::flush_to_disk(fd); !flushed) return flushed;
  if (::rename(unfinished.c_str(), destination.c_str()) != 0) return fail(files::os_error_text(errno));
  return files::flush_folder_of(destination);
}

}  // namespace

bool is_document_id(std::string_view text) { return storage::is_id_text(text); }

Result<ImportedDocument> copy_picked_document(const shell::FileScope& scope, const std::filesystem::path& app_data,
                                              std::string_view uri, std::string_view id,
                                              std::optional<std::uint64_t> max_bytes) {
  if (!is_document_id(id)) return fail("Invalid document ID");
  auto named = document_source_path(uri);
  if (!named) return fail(named.error());
  // The path is resolved once; the check and the open both use the result.
  auto source_path = shell::resolve_path(named.value());
  if (!source_path || !scope.is_picked(source_path.value())) return fail(std::string(kNotPickedDocument));

  auto source = files::open_regular_file(source_path.value());
  if (!source) return fail(source.error());
  if (max_bytes) {
    struct stat info {};
    if (::fstat(source.value().get(), &info) != 0) return fail(files::os_error_text(errno));
    if (static_cast<std::uint64_t>(info.st_size) > *max_bytes) return fail(std::string(kDocumentTooLarge));
  }

  const std::filesystem::path books = app_data / "books";
  std::error_code error;
  std::filesystem::create_directories(books, error);
  if (error) return fail(files::os_error_text(error));

  const std::string name = std::string(id) + std::string(kCopySuffix);
  ImportedDocument imported{"books/" + name, 0, {}};
  const std::filesystem::path destination = books / name;
  const std::filesystem::path unfinished = books / (name + std::string(kUnfinishedSuffix));
  auto target = files::open_file_for_writing(unfinished, O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  if (!target) return fail(target.error());

  auto copied = copy_all(source.value().get(), target.value().get(), max_bytes);
  if (copied) {
    if (auto finished = finish_copy(target.value().get(), unfinished, destination); !finished) {
      copied = fail(finished.error());
    }
  }
  if (!copied) {
    // Neither a partial copy nor an older file of that name may pass for this
    // document; a failed removal changes nothing.
    ::unlink(unfinished.c_str());
    ::unlink(destination.c_str());
    return fail(copied.error());
  }
  imported.bytes = copied.value().bytes;
  imported.sha256 = copied.value().sha256;
  return imported;
}

Result<ImportedDocument> import_native_document(shell::AppHandle& app, std::string_view uri, std::string_view id,
                                                std::optional<std::uint64_t> max_bytes) {
  // One copy at a time: two at once would only share the disk, and finish both later.
  static std::mutex copying;
  const std::lock_guard lock(copying);
  return copy_picked_document(app.file_scope(), app.folders().app_data, uri, id, max_bytes);
}

}  // namespace tervalon
