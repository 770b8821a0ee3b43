#pragma once
// `commit`: one book, nodes, node deletions and sync records in one go, with
// an optional remote guard that decides whether a change from the service
// may overwrite what this library holds.
#include "native-storage/json_values.hpp"
#include "native-storage/sqlite_connection.hpp"
#include "platform/result.hpp"

namespace tervalon::storage {

// True when the local record wins over the remote one: greater `updatedAt`,
// or the very same `updatedAt` and a greater `changeId` in byte order.
bool is_local_newer(const Json& local, const Json& remote);

// True exactly when `deleted` is the JSON boolean true.
bool is_deleted(const Json& record);

Result<Json> commit_changes(Connection& db, const Json& args);
// As `commit_changes`; true when the commit wrote, false when its remote guard skipped it.
Result<bool> commit_changes_applied(Connection& db, const Json& args);

}  // namespace tervalon::storage
