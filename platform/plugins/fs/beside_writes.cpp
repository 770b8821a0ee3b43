#include "platform/plugins/fs/beside_writes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/files/file_io.hpp"
#include "platform/files/os_error.hpp"
#include "platform/files/unique_fd.hpp"
#include "platform/folders.hpp"
#include "platform/shell/invocation.hpp"

namespace tervalon::plugins {
namespace {

using files::os_error_text;
using files::UniqueFd;

// The place's name in the file beside it, cut so that the whole name stays
// within what a folder takes (255 bytes).
constexpr std::size_t kPlaceNameBytes = 200;
constexpr std::size_t kRandomDigits = 16;
constexpr std::string_view kEntrySuffix = ".json";
// An entry being made; the sweep takes it for what a killed host left.
constexpr std::string_view kNewEntrySuffix = ".json.new";
constexpr unsigned kPlacedMode = 0644;

std::string random_digits() {
  std::random_device device;
  const std::uint64_t value = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  char text[kRandomDigits + 1];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::string name_beside(const std::filesystem::path& place, std::string_view random) {
  const std::string name = place.filename().string();
  return "." + name.substr(0, kPlaceNameBytes) + "." + std::string(random) + std::string(kBesideSuffix);
}

bool is_hex(std::string_view text) {
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Makes the ledger's entry for a write and holds it locked in `locked`. It is
// written whole under a name of its own first, so that a sweep never reads half of one.
Result<void> make_entry(const std::filesystem::path& ledger, const std::string& random, const shell::Json& content,
                        UniqueFd& locked, std::filesystem::path& entry) {
  if (auto made = shell::create_private_dir(ledger); !made) return made;
  const auto making = ledger / (random + std::string(kNewEntrySuffix));
  UniqueFd fd(::open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return fail(os_error_text(errno));
  // Held for as long as the write lives; a sweep finds it taken.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::unlink(making.c_str());
    return fail(os_error_text(error));
  }
  const std::string text = content.dump();
  auto written = files::write_all(fd.get(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (written) written = files::flush_to_disk(fd.get());
  entry = ledger / (random + std::string(kEntrySuffix));
  if (written && ::rename(making.c_str(), entry.c_str()) != 0) written = fail(os_error_text(errno));
  if (written) written = files::flush_folder_of(entry);
  if (!written) {
    ::unlink(making.c_str());
    ::unlink(entry.c_str());
    return written;
  }
  locked = std::move(fd);
  return {};
}

}  // namespace

struct BesideWrites::Write {
  std::filesystem::path place;
  std::filesystem::path beside;
  std::filesystem::path entry;
  UniqueFd file;
  UniqueFd entry_lock;
  std::mutex mutex;  // one call of the write at a time
  bool ended = false;

  // Under `mutex`. The entry goes last: until then a crash leaves it to name the file beside.
  void end(bool placed) {
    ended = true;
    file.reset();
    if (!placed) ::unlink(beside.c_str());
    ::unlink(entry.c_str());
    entry_lock.reset();
  }
};

bool is_beside_name(const std::filesystem::path& place, const std::filesystem::path& beside) {
  if (beside.parent_path() != place.parent_path() || !place.has_filename()) return false;
  const std::string name = beside.filename().string();
  const std::string expected_head = "." + place.filename().string().substr(0, kPlaceNameBytes) + ".";
  if (name.size() != expected_head.size() + kRandomDigits + kBesideSuffix.size()) return false;
  if (!name.starts_with(expected_head) || !name.ends_with(kBesideSuffix)) return false;
  return is_hex(std::string_view(name).substr(expected_head.size(), kRandomDigits));
}

BesideWrites::BesideWrites(std::filesystem::path ledger) : ledger_(std::move(ledger)) {}

BesideWrites::~BesideWrites() = default;

void BesideWrites::sweep() {
  UniqueFd folder(::open(ledger_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return;
  std::vector<std::string> names;
  {
    const int listing = ::dup(folder.get());
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
      ::close(listing);
      return;
    }
    while (const dirent* item = ::readdir(dir)) {
      const std::string_view name = item->d_name;
      if (name.ends_with(kEntrySuffix) || name.ends_with(kNewEntrySuffix)) names.emplace_back(name);
    }
    ::closedir(dir);
  }
  std::vector<std::string> found;
  for (const auto& name : names) {
    UniqueFd entry(::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!entry) continue;
    // A running host holds its entries: their writes are under way.
    if (::flock(entry.get(), LOCK_EX | LOCK_NB) != 0) continue;
    auto text = files::read_to_end(entry.get());
    const auto content =
        text ? shell::Json::parse(text.value().begin(), text.value().end(), nullptr, false) : shell::Json();
    if (name.ends_with(kEntrySuffix) && content.is_object() && content.value("place", shell::Json()).is_string() &&
        content.value("beside", shell::Json()).is_string()) {
      const std::filesystem::path place = content["place"].get<std::string>();
      const std::filesystem::path beside = content["beside"].get<std::string>();
      // Only a file of the host's own naming beside the place, never what else an entry could name.
      struct stat info {};
      if (is_beside_name(place, beside) && ::lstat(beside.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        ::unlink(beside.c_str());
      }
      found.push_back(place.string());
    }
    ::unlinkat(folder.get(), name.c_str(), 0);
  }
  const std::lock_guard lock(mutex_);
  unfinished_.insert(unfinished_.end(), found.begin(), found.end());
}

Result<std::uint64_t> BesideWrites::begin(const std::filesystem::path& place, std::span<const std::uint8_t> bytes) {
  auto write = std::make_shared<Write>();
  const std::string random = random_digits();
  write->place = place;
  write->beside = place.parent_path() / name_beside(place, random);
  const shell::Json content{{"place", place.string()}, {"beside", write->beside.string()}};
  if (auto entry = make_entry(ledger_, random, content, write->entry_lock, write->entry); !entry) {
    return fail(entry.error());
  }
  // Made as a write_file of the place would make it, the reader's umask applied.
  write->file = UniqueFd(
      ::open(write->beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, kPlacedMode));
  if (!write->file) {
    const int error = errno;
    write->end(true);  // nothing was made beside: an existing file of that name is not ours
    return fail(os_error_text(error));
  }
  if (auto written = files::write_all(write->file.get(), bytes); !written) {
    write->end(false);
    return fail(written.error());
  }
  const std::lock_guard lock(mutex_);
  const std::uint64_t id = next_id_++;
  writes_.emplace(id, std::move(write));
  return id;
}

Result<std::shared_ptr<BesideWrites::Write>> BesideWrites::find(std::uint64_t id, const std::filesystem::path& place) {
  const std::lock_guard lock(mutex_);
  const auto found = writes_.find(id);
  if (found == writes_.end() || found->second->place != place) {
    return fail("no write is under way for " + place.string());
  }
  return found->second;
}

std::shared_ptr<BesideWrites::Write> BesideWrites::take(std::uint64_t id) {
  const std::lock_guard lock(mutex_);
  const auto found = writes_.find(id);
  if (found == writes_.end()) return nullptr;
  auto write = std::move(found->second);
  writes_.erase(found);
  return write;
}

Result<void> BesideWrites::append(std::uint64_t id, const std::filesystem::path& place,
                                  std::span<const std::uint8_t> bytes) {
  auto write = find(id, place);
  if (!write) return fail(write.error());
  Write& under_way = *write.value();
  const std::lock_guard lock(under_way.mutex);
  if (under_way.ended) return fail("no write is under way for " + place.string());
  auto written = files::write_all(under_way.file.get(), bytes);
  if (!written) {
    // A file beside that is missing bytes is of no use to anyone.
    take(id);
    under_way.end(false);
  }
  return written;
}

Result<void> BesideWrites::commit(std::uint64_t id, const std::filesystem::path& place) {
  if (auto known = find(id, place); !known) return fail(known.error());
  auto write = take(id);
  if (!write) return fail("no write is under way for " + place.string());
  const std::lock_guard lock(write->mutex);
  if (write->ended) return fail("no write is under way for " + place.string());
  struct stat earlier {};
  Result<void> placed;
  // A file replaced keeps who may read it.
  if (::stat(place.c_str(), &earlier) == 0 && ::fchmod(write->file.get(), earlier.st_mode & 07777) != 0) {
    placed = fail(os_error_text(errno));
  }
  if (placed) placed = files::flush_to_disk(write->file.get());
  if (placed && ::rename(write->beside.c_str(), place.c_str()) != 0) placed = fail(os_error_text(errno));
  // Once renamed the place holds the whole file: the folder's flush only
  // guards the new name against a power cut, and its failure changes nothing the reader has.
  if (placed) files::flush_folder_of(place);
  write->end(placed.ok());
  return placed;
}

Result<void> BesideWrites::discard(std::uint64_t id, const std::filesystem::path& place) {
  if (auto known = find(id, place); !known) return fail(known.error());
  auto write = take(id);
  if (!write) return {};
  const std::lock_guard lock(write->mutex);
  if (!write->ended) write->end(false);
  return {};
}

void BesideWrites::drop_all() {
  std::map<std::uint64_t, std::shared_ptr<Write>> dropped;
  {
    const std::lock_guard lock(mutex_);
    dropped.swap(writes_);
  }
  for (auto& [id, write] : dropped) {
    const std::lock_guard lock(write->mutex);
    if (write->ended) continue;
    {
      // Named before its file goes: whoever finds the file gone finds the place named.
      const std::lock_guard named(mutex_);
      unfinished_.push_back(write->place.string());
    }
    write->end(false);
  }
}

std::vector<std::string> BesideWrites::take_unfinished() {
  const std::lock_guard lock(mutex_);
  return std::exchange(unfinished_, {});
}

}  // namespace tervalon::plugins
