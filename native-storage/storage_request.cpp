#include "native-storage/storage_request.hpp"

#include <sys/stat.h>

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "native-storage/private_files.hpp"
#include "native-storage/sqlite_connection.hpp"
#include "native-storage/storage_actions.hpp"
#include "native-storage/store_rows.hpp"

namespace tervalon::storage {
namespace {

Result<std::string> run_in_transaction(Connection& db, std::string_view action, const Json& args) {
  Result<std::string> outcome = fail(std::string());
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

Result<Connection> open_library(const std::string& database_path) {
  auto opened = Connection::open(database_path);
  if (!opened) return fail(opened.error());
  Connection& db = opened.value();
  if (auto set = db.set_busy_timeout(kBusyTimeoutMs); !set) return fail(set.error());
  if (auto schema = db.execute(kSchemaBatch); !schema) return fail(schema.error());
  return opened;
}

Result<std::string> run_request(Connection& db, std::string_view action, const Json& args) {
  if (auto begun = db.execute("BEGIN IMMEDIATE"); !begun) return fail(begun.error());
  return run_in_transaction(db, action, args);
}

// Opening the library and running its schema cost each request as much as a
// small write, so a library file keeps one connection for the life of the
// process. Requests on it take turns (each is one IMMEDIATE transaction, so
// they would wait on each other's lock anyway); other processes still write
// between them through WAL and the busy timeout.
struct KeptConnection {
  std::mutex turn;
  std::optional<Connection> db;
  // The file the connection has open: a library replaced or removed behind
  // the store's back is opened again rather than written through a stale file.
  dev_t device = 0;
  ino_t inode = 0;
};

std::shared_ptr<KeptConnection> kept_connection(const std::string& database_path) {
  static std::mutex lock;
  // Closed at exit, after the runtime has joined the pool threads that run
  // requests; a request still running holds its own share of its connection.
  static std::map<std::string, std::shared_ptr<KeptConnection>> kept;
  std::lock_guard guard(lock);
  auto& slot = kept[database_path];
  if (!slot) slot = std::make_shared<KeptConnection>();
  return slot;
}

std::optional<struct stat> plain_file(const std::string& database_path) {
  // URI names and special names (an in-memory library lives only as long as its connection) open afresh.
  if (database_path.empty() || database_path.starts_with("file:") || database_path.starts_with(':')) {
    return std::nullopt;
  }
  struct stat info {};
  if (::stat(database_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return info;
}

}  // namespace

Result<std::string> execute_storage_request(const std::string& database_path, std::string_view action,
                                            const Json& args) {
  create_private_file_if_missing(database_path);
  auto file = plain_file(database_path);
  if (!file) {
    auto opened = open_library(database_path);
    if (!opened) return fail(opened.error());
    return run_request(opened.value(), action, args);
  }
  auto kept = kept_connection(database_path);
  std::lock_guard turn(kept->turn);
  if (kept->db && (kept->device != file->st_dev || kept->inode != file->st_ino)) kept->db.reset();
  if (!kept->db) {
    auto opened = open_library(database_path);
    if (!opened) return fail(opened.error());
    kept->db.emplace(std::move(opened).value());
    kept->device = file->st_dev;
    kept->inode = file->st_ino;
  }
  auto outcome = run_request(*kept->db, action, args);
  // A request that failed may have left the connection in any state: the next one starts afresh.
  if (!outcome) kept->db.reset();
  return outcome;
}

Result<std::string> run_local_storage_request(const std::filesystem::path& app_data_dir, std::string_view action,
                                              const Json& args) {
  if (auto created = create_private_directories(app_data_dir); !created) return fail(created.error());
  return execute_storage_request((app_data_dir / kDatabaseFileName).string(), action, args);
}

}  // namespace tervalon::storage
