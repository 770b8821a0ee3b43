#pragma once
// What the page asks of the open and save dialogs, read from the call's
// `options`, and what a pick answers. Kept apart from GTK so it can be tested.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"
#include "platform/shell/file_scope.hpp"
#include "platform/shell/invocation.hpp"

namespace tervalon::plugins {

struct DialogFilter {
  std::string name;
  std::vector<std::string> patterns;  // glob patterns, one per extension
};

struct DialogRequest {
  bool save = false;
  std::string title;
  std::vector<DialogFilter> filters;
  std::optional<std::string> default_path;
  bool multiple = false;
  bool directory = false;
};

// Reads `options` of `open` or `save` (call.command names which); a missing
// `options` asks for the defaults.
Result<DialogRequest> read_dialog_request(const shell::Invocation& call);

// The glob of one extension, matching it in any letter case: "pdf" gives
// "*.[pP][dD][fF]"; "*" gives "*".
std::string extension_pattern(const std::string& extension);

// Adds the picked paths to the file scope for the rest of the run and answers
// the call's value: null when nothing was picked, the path, or a list of paths
// for a multiple pick.
shell::Json record_pick(shell::FileScope& scope, const DialogRequest& request,
                        const std::vector<std::filesystem::path>& picked);

}  // namespace tervalon::plugins
