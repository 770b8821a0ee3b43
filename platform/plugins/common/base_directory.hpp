#pragma once
// The folders that the page names by number in a `baseDir` option of the file
// plugin (and in the path plugin's `resolve_directory`). Only the application's
// own folders are offered; the page has no business elsewhere.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/folders.hpp"
#include "platform/result.hpp"

namespace tervalon::plugins {

enum class BaseDirectory : std::int64_t {
  app_config = 13,
  app_data = 14,
  app_local_data = 15,
  app_cache = 16,
  app_log = 17,
};

// The folder of one code, or "unknown base directory <code>".
Result<std::filesystem::path> base_directory(std::int64_t code, const shell::Folders& folders);

}  // namespace tervalon::plugins
