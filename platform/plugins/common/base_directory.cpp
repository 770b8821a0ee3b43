/*
 * Translates a numeric folder code into the matching path of an already resolved Folders.
 */
#include "platform/plugins/common/base_directory.hpp"

namespace tervalon::plugins {

Result<std::filesystem::path> base_directory(std::int64_t code, const shell::Folders& folders) {
  // The enum has a fixed underlying type, so casting an unlisted code is well defined; it matches
  // no case and reaches the failure below.
  switch (static_cast<BaseDirectory>(code)) {
    case BaseDirectory::app_config: return folders.app_config;
    case BaseDirectory::app_data: return folders.app_data;
    case BaseDirectory::app_local_data: return folders.app_local_data;
    case BaseDirectory::app_cache: return folders.app_cache;
    case BaseDirectory::app_log: return folders.app_log;
  }
  return fail("unknown base directory " + std::to_string(code));
}

}  // namespace tervalon::plugins
