#include "platform/shell/network_rules.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

namespace tervalon::shell {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The filter's patterns are regular expressions of a small dialect: every
// character that means something there is escaped.
std::string literal(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (std::string_view(".*+?()[]{}|^$\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

nlohmann::json rule(const std::string& pattern, const char* action) {
  return {{"trigger", {{"url-filter", pattern}}}, {"action", {{"type", action}}}};
}

}  // namespace

std::optional<std::string> network_origin(std::string_view address) {
  const auto separator = address.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string scheme = lower(address.substr(0, separator));
  constexpr std::array<std::string_view, 4> schemes{"http", "https", "ws", "wss"};
  if (std::find(schemes.begin(), schemes.end(), scheme) == schemes.end()) return std::nullopt;
  std::string_view authority = address.substr(separator + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  if (authority.empty() || authority.front() == ':') return std::nullopt;
  if (authority.find_first_of(" \t\r\n\\") != std::string_view::npos) return std::nullopt;
  return scheme + "://" + lower(authority);
}

std::string network_guard_rules(const std::vector<std::string>& allowed_origins) {
  auto rules = nlohmann::json::array();
  rules.push_back(rule(".*", "block"));
  for (const char* scheme : {"data:", "blob:", "about:"}) rules.push_back(rule(std::string("^") + scheme, "ignore-previous-rules"));
  // An origin is followed by its path, query or fragment, or by nothing: a
  // longer host or port that merely begins the same way stays outside.
  for (const auto& origin : allowed_origins) {
    rules.push_back(rule("^" + literal(origin) + "[/?#]", "ignore-previous-rules"));
    rules.push_back(rule("^" + literal(origin) + "$", "ignore-previous-rules"));
  }
  return rules.dump();
}

}  // namespace tervalon::shell
