/*
 * Decides whether a path may be touched, always comparing resolved paths so that symlinks and ".."
 * cannot change the verdict. Fixed folder lists are set at construction, and the picked sets grow
 * as allow_picked is called. check asks the denied folders first, then the whole-read rule, then
 * the allowed folders, and the picks last.
 */
#include "platform/shell/file_scope.hpp"

#include <algorithm>
#include <system_error>

namespace tervalon::shell {
namespace {

bool is_within(const std::filesystem::path& path, const std::filesystem::path& dir) {
  // Compares whole components, so /a/bc is not within /a/b, while a folder is within itself.
  auto [dir_end, path_at] = std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
  (void)path_at;
  return dir_end == dir.end();
}

bool within_any(const std::filesystem::path& path, const std::vector<std::filesystem::path>& dirs) {
  for (const auto& dir : dirs) {
    // A folder that cannot be resolved protects or allows nothing it cannot name.
    auto resolved = resolve_path(dir);
    if (resolved && is_within(path, resolved.value())) return true;
  }
  return false;
}

Failure<std::string> forbidden(const std::filesystem::path& path) { return fail("forbidden path: " + path.string()); }

}  // namespace

Result<std::filesystem::path> resolve_path(const std::filesystem::path& path) {
  const std::string& text = path.native();
  // A NUL would cut the path short at the system call, after the check.
  if (text.empty() || text.find('\0') != std::string::npos) return fail("invalid path");
  std::error_code error;
  std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path, error);
  if (error) return fail(error.message());
  // The weak form accepts a tail that does not exist yet, such as a file about to be saved.
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute.lexically_normal(), error);
  if (error) return fail(error.message());
  // A trailing slash leaves an empty last component, which would make is_within fail for
  // everything below the folder. The root has no relative part and stays as it is.
  if (!resolved.has_filename() && resolved.has_relative_path()) resolved = resolved.parent_path();
  return resolved;
}

FileScope::FileScope(const Folders& folders)
    : allowed_dirs_{folders.app_config, folders.app_data, folders.app_local_data, folders.app_cache,
                    folders.app_log},
      denied_dirs_{folders.webview_data()},
      no_whole_reads_{folders.books()} {}

void FileScope::allow_picked(const std::filesystem::path& path, PickedIn dialog) {
  auto resolved = resolve_path(path);
  if (!resolved) return;
  std::error_code error;
  // A path that does not exist yet, or cannot be examined, counts as a file.
  const bool folder = std::filesystem::is_directory(resolved.value(), error);
  std::lock_guard lock(mutex_);
  if (folder) {
    picked_dirs_.insert(resolved.value());
    return;
  }
  picked_.insert(resolved.value());
  if (dialog == PickedIn::open_dialog) opened_.insert(resolved.value());
}

bool FileScope::is_picked(const std::filesystem::path& path) const {
  auto resolved = resolve_path(path);
  if (!resolved) return false;
  std::lock_guard lock(mutex_);
  return opened_.contains(resolved.value());
}

Result<std::filesystem::path> FileScope::check(const std::filesystem::path& path, Access access) const {
  auto resolved = resolve_path(path);
  if (!resolved) return forbidden(path);
  const std::filesystem::path& target = resolved.value();
  if (within_any(target, denied_dirs_)) return forbidden(path);
  // This stands before the picks, so picking a book file does not permit a whole read of it.
  if (access == Access::whole_read && within_any(target, no_whole_reads_)) {
    return fail(std::string(kBookFilesReadInRanges) + path.string());
  }
  if (within_any(target, allowed_dirs_)) return target;
  // Only the picked sets change after construction, so the folder checks above run without the
  // lock.
  std::lock_guard lock(mutex_);
  if (picked_.contains(target)) return target;
  for (const auto& dir : picked_dirs_) {
    if (is_within(target, dir)) return target;
  }
  return forbidden(path);
}

}  // namespace tervalon::shell
