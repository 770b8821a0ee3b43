#pragma once
// The path plugin's lexical commands: none of them touches the disk.
#include <string_view>

#include "platform/folders.hpp"
#include "platform/result.hpp"
#include "platform/shell/invocation.hpp"

namespace tervalon::plugins {

bool is_path_command(std::string_view command);

Result<shell::Json> run_path_command(const shell::Invocation& call, const shell::Folders& folders);

}  // namespace tervalon::plugins
