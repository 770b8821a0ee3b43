#include "platform/shell/page_policy.hpp"

#include <algorithm>
#include <string>

namespace tervalon::shell {

Bytes allow_connect_origin(Bytes html, std::string_view origin) {
  if (origin.empty()) return html;
  const auto find = [&html](std::string_view text, Bytes::iterator from) {
    return std::search(from, html.end(), text.begin(), text.end());
  };
  const auto meta = find("http-equiv=\"Content-Security-Policy\"", html.begin());
  if (meta == html.end()) return html;
  const auto element_end = find(">", meta);
  constexpr std::string_view directive = "connect-src ";
  const auto at = find(directive, meta);
  if (at == html.end() || at > element_end) return html;
  const std::string added = std::string(origin) + " ";
  html.insert(at + static_cast<std::ptrdiff_t>(directive.size()), added.begin(), added.end());
  return html;
}

}  // namespace tervalon::shell
