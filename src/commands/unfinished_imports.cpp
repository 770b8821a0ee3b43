#include "src/commands/unfinished_imports.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>

#include "native-storage/record_search.hpp"
#include "native-storage/storage_request.hpp"
#include "platform/folders.hpp"
#include "src/commands/document_import.hpp"

namespace tervalon {
namespace {

enum class Leftover { none, unfinished, finished };

struct Candidate {
  std::string name;
  Leftover kind;
};

// `<id>-<uuid>`: the page's own writes of book files (a decrypted document, a
// download, bytes moved out of a record), each named by the book or a fresh id
// and a fresh UUID.
bool is_page_file_stem(std::string_view stem) {
  constexpr std::size_t kIdSize = 36;
  return stem.size() == 2 * kIdSize + 1 && stem[kIdSize] == '-' && is_document_id(stem.substr(0, kIdSize)) &&
         is_document_id(stem.substr(kIdSize + 1));
}

// Only the names the host's copy and the page's writes give; any other file
// in `books` is not ours to judge.
Leftover leftover_kind(std::string_view name) {
  const bool unfinished = name.ends_with(kUnfinishedSuffix);
  if (unfinished) name.remove_suffix(kUnfinishedSuffix.size());
  if (!name.ends_with(kCopySuffix)) return Leftover::none;
  name.remove_suffix(kCopySuffix.size());
  if (is_document_id(name)) return unfinished ? Leftover::unfinished : Leftover::finished;
  // The page writes whole files under their final names; a kill midway leaves one as well.
  if (!unfinished && is_page_file_stem(name)) return Leftover::finished;
  return Leftover::none;
}

bool changed_before(const struct stat& info, const timespec& started) {
  if (info.st_mtim.tv_sec != started.tv_sec) return info.st_mtim.tv_sec < started.tv_sec;
  return info.st_mtim.tv_nsec < started.tv_nsec;
}

// The claim, and whether this host has the folder to itself.
std::pair<files::UniqueFd, bool> claim_books(const std::filesystem::path& app_data) {
  if (!shell::create_private_dir(app_data)) return {};
  const auto path = app_data / kBooksLockName;
  files::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return {};
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return {std::move(fd), true};
  // Another host runs: share the claim so that a third one keeps off too. A
  // host that holds it alone is in its own start and lets go soon; not
  // waiting for it means at worst a third host may clear while this one starts.
  if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) return {};
  return {std::move(fd), false};
}

struct CloseDir {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

std::vector<Candidate> find_leftovers(int books, const timespec& started) {
  std::vector<Candidate> found;
  const int listing = ::dup(books);
  if (listing < 0) return found;
  std::unique_ptr<DIR, CloseDir> dir(::fdopendir(listing));
  if (!dir) {
    ::close(listing);
    return found;
  }
  while (const dirent* entry = ::readdir(dir.get())) {
    const Leftover kind = leftover_kind(entry->d_name);
    if (kind == Leftover::none) continue;
    struct stat info {};
    if (::fstatat(books, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || !changed_before(info, started)) continue;
    found.push_back({entry->d_name, kind});
  }
  return found;
}

}  // namespace

StartCleanUp remove_unfinished_imports(const std::filesystem::path& app_data, const timespec& started) {
  StartCleanUp outcome;
  auto [claim, sole] = claim_books(app_data);
  outcome.claim = std::move(claim);
  if (!sole) return outcome;

  const auto books_path = app_data / "books";
  files::UniqueFd books(::open(books_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  std::vector<Candidate> leftovers;
  if (books) leftovers = find_leftovers(books.get(), started);

  if (!leftovers.empty()) {
    const auto database = app_data / storage::kDatabaseFileName;
    struct stat info {};
    const bool no_library = ::lstat(database.c_str(), &info) != 0 && errno == ENOENT;
    std::set<std::string> named;
    bool known = no_library;
    if (!no_library) {
      std::vector<std::string> names;
      for (const auto& leftover : leftovers) names.push_back(leftover.name);
      auto found = storage::texts_in_records(database.string(), names);
      if (found) named = std::move(found.value());
      known = found.ok();
    }
    for (const auto& leftover : leftovers) {
      if (!known || named.contains(leftover.name)) continue;
      // Without a library there is no telling whose a finished copy is.
      if (no_library && leftover.kind == Leftover::finished) continue;
      if (::unlinkat(books.get(), leftover.name.c_str(), 0) == 0) outcome.removed.push_back(leftover.name);
    }
  }
  // From here on other hosts may start beside this one.
  if (::flock(outcome.claim.get(), LOCK_SH | LOCK_NB) != 0) outcome.claim.reset();
  return outcome;
}

}  // namespace tervalon
