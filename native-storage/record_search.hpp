#pragma once
// Looks for texts in every record of the library, whichever account the
// records belong to: the start of the host asks it which book files are still
// named before it removes any.
#include <set>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace tervalon::storage {

// The `texts` that occur anywhere in the stored text of a record of any table.
// Fails, with nothing learned, when the library file is missing or any table
// cannot be read; it never creates the file or changes a row.
Result<std::set<std::string>> texts_in_records(const std::string& database_path, const std::vector<std::string>& texts);

}  // namespace tervalon::storage
