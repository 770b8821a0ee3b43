#pragma once
// A library file in a fresh temporary folder, requests written as the
// harness's request lines, and raw reads of the file behind the store's back.
#include <sqlite3.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "native-storage/storage_request.hpp"
#include "tests/support/temp_folder.hpp"

namespace tervalon::storage::testing {

// {"action": ..., "args": ...} in, {"ok": ...} or {"error": ...} out, both as
// compact text so that expectations also pin the stored member order.
inline std::string answer(const std::string& database, const std::string& request_line) {
  Json request = Json::parse(request_line);
  Json args = request.contains("args") ? request["args"] : Json(nullptr);
  auto result = execute_storage_request(database, request["action"].get<std::string>(), args);
  if (!result) return Json{{"error", result.error()}}.dump(-1, ' ', false);
  return "{\"ok\":" + std::move(result).value() + "}";
}

struct Step {
  std::string request;
  std::string expected;
};

struct StoreCase {
  std::string name;
  std::vector<Step> steps;
};

inline std::ostream& operator<<(std::ostream& out, const StoreCase& c) { return out << c.name; }

inline void run_case(const std::string& database, const StoreCase& store_case) {
  for (std::size_t i = 0; i < store_case.steps.size(); ++i) {
    const Step& step = store_case.steps[i];
    EXPECT_EQ(answer(database, step.request), step.expected) << "step " << i << ": " << step.request;
  }
}

inline std::string case_name(const ::testing::TestParamInfo<StoreCase>& info) { return info.param.name; }

// Rows as "id|book_id|data" (book_id "NULL" when NULL), read with plain SQL.
inline std::vector<std::string> raw_rows(const std::string& database, const std::string& table) {
  sqlite3* db = nullptr;
  std::vector<std::string> rows;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    std::string sql = "SELECT id, coalesce(book_id,'NULL'), data FROM " + table + " ORDER BY id";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int column = 0; column < 3; ++column) {
          if (column > 0) row += '|';
          row += reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        }
        rows.push_back(row);
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return rows;
}

inline std::string raw_query(const std::string& database, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string text;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr) {
      text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return text;
}

}  // namespace tervalon::storage::testing
