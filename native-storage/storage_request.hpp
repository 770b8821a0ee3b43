#pragma once
// The store's one entry: every request runs as one IMMEDIATE transaction, on
// the connection its library file keeps open for the life of the process.
#include <filesystem>
#include <string>
#include <string_view>

#include "native-storage/json_values.hpp"
#include "platform/result.hpp"

namespace tervalon::storage {

inline constexpr const char* kDatabaseFileName = "tervalon.sqlite";
inline constexpr int kBusyTimeoutMs = 5000;

// Runs `action` with `args` on the database at `database_path`: the action's
// result written as JSON text (a listing's rows go out as they are stored),
// or one error text with nothing of the request left written.
Result<std::string> execute_storage_request(const std::string& database_path, std::string_view action,
                                            const Json& args);

// Creates the application data directory when missing, then runs the request
// on the library file inside it.
Result<std::string> run_local_storage_request(const std::filesystem::path& app_data_dir, std::string_view action,
                                              const Json& args);

}  // namespace tervalon::storage
