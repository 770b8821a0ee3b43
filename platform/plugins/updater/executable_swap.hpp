#pragma once
// Installing an update: the new executable takes the running one's place in
// one rename, so the path always holds a whole program, old or new.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace tervalon::plugins::updater {

// The running executable and the arguments it was started with.
Result<std::filesystem::path> running_executable();
std::vector<std::string> running_arguments();

// Writes `program` beside `executable` with the same permission bits, then
// renames it over `executable`. Nothing is left behind when a step fails.
Result<void> replace_executable(const std::filesystem::path& executable, std::span<const std::uint8_t> program);

// Starts `executable` with `arguments` (argv[0] included) in a session of its
// own, so it outlives this process.
Result<void> start_executable(const std::filesystem::path& executable, const std::vector<std::string>& arguments);

}  // namespace tervalon::plugins::updater
