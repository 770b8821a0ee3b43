/*
 * Builds the list of URLs that the page may open and checks a URL against it, refusing whatever no
 * entry covers.
 */
#include "platform/plugins/opener/url_list.hpp"

#include "platform/shell/glob.hpp"

namespace tervalon::plugins {

UrlList application_url_list(std::string_view service_origin, std::string_view chat_link) {
  UrlList list;
  const std::string origin(service_origin);
  if (!origin.empty()) list.push_back({origin + "/*", std::nullopt});
  if (!chat_link.empty()) list.push_back({std::string(chat_link), std::nullopt});
  if (!origin.empty()) {
    list.push_back({origin + "/account", "Safari"});
    list.push_back({origin + "/account?*", "Safari"});
  }
  return list;
}

bool url_pattern_matches(std::string_view pattern, std::string_view url) { return shell::glob_matches(pattern, url); }

Result<void> check_url(const UrlList& list, std::string_view url, const std::optional<std::string>& with) {
  for (const auto& entry : list) {
    // Two empty optionals are equal, so an entry without an application serves only calls without
    // one. An empty list refuses every URL.
    if (entry.app == with && url_pattern_matches(entry.url, url)) return {};
  }
  std::string refusal = "Not allowed to open url " + std::string(url);
  if (with) refusal += " with " + *with;
  return fail(std::move(refusal));
}

}  // namespace tervalon::plugins
