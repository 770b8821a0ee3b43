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

std::string error_line(const std::string& text) {
  return Json{{"error", text}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string answer_line(const std::string& database, const std::string& line) {
  Json request;
  try {
    request = Json::parse(line);
  } catch (const Json::exception& error) {
    return error_line(error.what());
  }
  const Json* action = request.is_object() && request.contains("action") ? &request["action"] : nullptr;
  if (action == nullptr || !action->is_string()) return error_line("Request needs a text `action`");
  Json args = request.is_object() && request.contains("args") ? request["args"] : Json(nullptr);
  try {
    auto result = tervalon::storage::execute_storage_request(database, action->get<std::string>(), args);
    if (!result) return error_line(result.error());
    return "{\"ok\":" + std::move(result).value() + "}";
  } catch (const std::exception& error) {
    return error_line(error.what());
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
    std::cout << answer_line(database, line) << '\n' << std::flush;
  }
  return 0;
}
