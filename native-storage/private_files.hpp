#pragma once
// The library holds the account session's tokens, so its folder and files
// are made readable by the user only.
#include <filesystem>

#include "platform/result.hpp"

namespace tervalon::storage {

// Creates the folder and every missing parent with mode 0700; an existing
// folder is left as it is. Errors are the system's display text.
Result<void> create_private_directories(const std::filesystem::path& dir);

// Creates an empty file with mode 0600 when nothing exists at the path yet.
// The database engine then opens it as a new database and gives its journal
// files the same mode. Failures are left for the engine to report.
void create_private_file_if_missing(const std::string& path);

}  // namespace tervalon::storage
