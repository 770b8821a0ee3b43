#pragma once
// The compiled-in permission set: which plugin commands ("plugin:<plugin>|<cmd>")
// a page may run, in which window, and only from the app's own pages.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace tervalon::shell {

struct CommandGrant {
  bool local_pages_only = true;              // pages served from the embedded assets
  std::vector<std::string> window_patterns;  // glob over the window label ('*' any run)
};

struct PermissionSet {
  std::map<std::string, std::vector<CommandGrant>, std::less<>> granted;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;

  // A denied grant that matches wins; then one matching granted record allows.
  bool allows(std::string_view command_key, std::string_view window_label, bool local_page) const;
};

// Checks a window pattern of a grant: not empty, and only label characters and '*'.
Result<void> validate_window_pattern(std::string_view pattern);

// Glob match of a window label: '*' matches any run of characters.
bool window_pattern_matches(std::string_view pattern, std::string_view label);

}  // namespace tervalon::shell
