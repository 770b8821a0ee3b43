#include "native-storage/storage_request.hpp"

#include <exception>

#include "native-storage/private_files.hpp"
#include "native-storage/sqlite_connection.hpp"
#include "native-storage/storage_actions.hpp"
#include "native-storage/store_rows.hpp"

namespace tervalon::storage {
namespace {

Result<Json> run_in_transaction(Connection& db, std::string_view action, const Json& args) {
  Result<Json> outcome = fail(std::string());
  try {
    outcome = run_storage_action(db, action, args);
  } catch (const std::exception& error) {
    outcome = fail(error.what());
  }
  if (outcome) {
    if (auto committed = db.execute("COMMIT"); !committed) outcome = fail(committed.error());
  }
  if (!outcome && db.in_transaction()) (void)db.execute("ROLLBACK");
  return outcome;
}

}  // namespace

Result<Json> execute_storage_request(const std::string& database_path, std::string_view action, const Json& args) {
  create_private_file_if_missing(database_path);
  auto opened = Connection::open(database_path);
  if (!opened) return fail(opened.error());
  Connection& db = opened.value();
  if (auto set = db.set_busy_timeout(kBusyTimeoutMs); !set) return fail(set.error());
  if (auto schema = db.execute(kSchemaBatch); !schema) return fail(schema.error());
  if (auto begun = db.execute("BEGIN IMMEDIATE"); !begun) return fail(begun.error());
  return run_in_transaction(db, action, args);
}

Result<Json> run_local_storage_request(const std::filesystem::path& app_data_dir, std::string_view action,
                                       const Json& args) {
  if (auto created = create_private_directories(app_data_dir); !created) return fail(created.error());
  return execute_storage_request((app_data_dir / kDatabaseFileName).string(), action, args);
}

}  // namespace tervalon::storage
