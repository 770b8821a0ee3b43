/*
 * Works out per-user paths from the environment and, as a separate step, creates directories.
 * resolve_folders determines the four XDG bases before it fills anything in, so one unresolved
 * base fails the whole call and no half-filled Folders is returned.
 */
#include "platform/folders.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <sys/stat.h>

namespace tervalon::shell {
namespace {

// An XDG variable counts only when it holds an absolute path; otherwise the
// XDG rules fall back to the folder below $HOME.
Result<std::filesystem::path> xdg_base(const char* variable, const char* home_relative) {
  if (const char* value = std::getenv(variable); value && value[0] == '/') return std::filesystem::path(value);
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return fail(std::string("cannot resolve ") + variable + ": HOME is not set");
  return std::filesystem::path(home) / home_relative;
}

}  // namespace

Result<Folders> resolve_folders(const std::string& identifier) {
  // The identifier becomes one path component: `..` would lead out of the base folder, and a
  // leading slash would make the join drop the base altogether.
  if (identifier.empty() || identifier.find('/') != std::string::npos || identifier == "." || identifier == "..") {
    return fail("invalid application identifier: " + identifier);
  }
  auto data = xdg_base("XDG_DATA_HOME", ".local/share");
  if (!data) return fail(data.error());
  auto config = xdg_base("XDG_CONFIG_HOME", ".config");
  if (!config) return fail(config.error());
  auto cache = xdg_base("XDG_CACHE_HOME", ".cache");
  if (!cache) return fail(cache.error());
  auto state = xdg_base("XDG_STATE_HOME", ".local/state");
  if (!state) return fail(state.error());

  Folders folders;
  folders.app_data = data.value() / identifier;
  folders.app_local_data = data.value() / identifier;
  folders.app_config = config.value() / identifier;
  folders.app_cache = cache.value() / identifier;
  folders.app_log = state.value() / identifier / "logs";
  return folders;
}

Result<void> create_private_dir(const std::filesystem::path& dir) {
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    // For /a/b this tries /, /a and /a/b in turn. EEXIST is the normal answer for parents already
    // there, whose mode is left alone.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return fail("failed to create directory " + partial.string() + ": " + std::strerror(errno));
    }
  }
  std::error_code error;
  // mkdir reports EEXIST for a plain file too, so the full path is checked once more here.
  if (!std::filesystem::is_directory(dir, error)) return fail("not a directory: " + dir.string());
  return {};
}

}  // namespace tervalon::shell
