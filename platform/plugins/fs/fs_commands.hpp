#pragma once
// The file plugin's commands, each confined to the file scope. They block on
// the disk, so the plugin runs them on the runtime, never on the main thread.
#include <string_view>

#include "platform/folders.hpp"
#include "platform/plugins/fs/beside_writes.hpp"
#include "platform/result.hpp"
#include "platform/shell/file_scope.hpp"
#include "platform/shell/invocation.hpp"

namespace tervalon::plugins {

bool is_fs_command(std::string_view command);

// Runs `call.command` (one of `is_fs_command`): a JSON value or the bytes of a
// read, or the error text that rejects the call. `writes` holds the writes
// beside a chosen place that are under way.
Result<shell::Answer> run_fs_command(const shell::Invocation& call, const shell::FileScope& scope,
                                     const shell::Folders& folders, BesideWrites& writes);

}  // namespace tervalon::plugins
