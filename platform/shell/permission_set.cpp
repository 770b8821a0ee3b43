#include "platform/shell/permission_set.hpp"

#include <algorithm>

#include "platform/shell/glob.hpp"

namespace tervalon::shell {
namespace {

bool grant_matches(const CommandGrant& grant, std::string_view window_label, bool local_page) {
  if (grant.local_pages_only && !local_page) return false;
  return std::any_of(grant.window_patterns.begin(), grant.window_patterns.end(),
                     [&](const std::string& pattern) { return window_pattern_matches(pattern, window_label); });
}

bool any_grant_matches(const std::map<std::string, std::vector<CommandGrant>, std::less<>>& table,
                       std::string_view key, std::string_view window_label, bool local_page) {
  const auto found = table.find(key);
  if (found == table.end()) return false;
  return std::any_of(found->second.begin(), found->second.end(),
                     [&](const CommandGrant& grant) { return grant_matches(grant, window_label, local_page); });
}

}  // namespace

bool PermissionSet::allows(std::string_view command_key, std::string_view window_label, bool local_page) const {
  if (any_grant_matches(denied, command_key, window_label, local_page)) return false;
  return any_grant_matches(granted, command_key, window_label, local_page);
}

Result<void> validate_window_pattern(std::string_view pattern) {
  if (pattern.empty()) return fail("empty window pattern");
  for (char c : pattern) {
    const bool label_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '_' || c == '/' || c == ':' || c == '*';
    if (!label_char) return fail("invalid window pattern: " + std::string(pattern));
  }
  return {};
}

bool window_pattern_matches(std::string_view pattern, std::string_view label) { return glob_matches(pattern, label); }

}  // namespace tervalon::shell
