// tervalon-store-cli DATABASE
// Reads one request per line from standard input, {"action": text, "args":
// value} (the arguments of the local_storage command; an absent `args`
// counts as null), runs it as one store request on DATABASE and prints one
// line per request: {"ok": result} or {"error": text}. Blank lines are
// skipped. Each answer is flushed before the next line is read.
#include <exception>
#include <iostream>
#include <string>

#include "native-storage/storage_request.hpp"

namespace {

using tervalon::storage::Json;

Json answer_line(const std::string& database, const std::string& line) {
  Json request;
  try {
    request = Json::parse(line);
  } catch (const Json::exception& error) {
    return Json{{"error", error.what()}};
  }
  const Json* action = request.is_object() && request.contains("action") ? &request["action"] : nullptr;
  if (action == nullptr || !action->is_string()) return Json{{"error", "Request needs a text `action`"}};
  Json args = request.is_object() && request.contains("args") ? request["args"] : Json(nullptr);
  try {
    auto result = tervalon::storage::execute_storage_request(database, action->get<std::string>(), args);
    if (!result) return Json{{"error", result.error()}};
    return Json{{"ok", std::move(result).value()}};
  } catch (const std::exception& error) {
    return Json{{"error", error.what()}};
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tervalon-store-cli DATABASE < requests\n";
    return 2;
  }
  const std::string database = argv[1];
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::cout << answer_line(database, line).dump(-1, ' ', false, Json::error_handler_t::replace) << '\n'
              << std::flush;
  }
  return 0;
}
