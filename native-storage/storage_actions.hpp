#pragma once
// The request body that runs inside the transaction: the owner check, then
// the action named by the request.
#include <string>
#include <string_view>

#include "native-storage/json_values.hpp"
#include "native-storage/sqlite_connection.hpp"
#include "platform/result.hpp"

namespace tervalon::storage {

// The action's result written as JSON text; a listing passes its rows on as
// they are stored, without parsing them.
Result<std::string> run_storage_action(Connection& db, std::string_view action, const Json& args);

}  // namespace tervalon::storage
