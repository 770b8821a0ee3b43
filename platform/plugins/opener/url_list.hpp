#pragma once
// The URLs that the page may open in the reader's browser. A `*` in a pattern
// matches any run of characters, "/" included; the whole URL must match.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace tervalon::plugins {

struct UrlPattern {
  std::string url;
  std::optional<std::string> app;  // only for a call that asks for this application
};

using UrlList = std::vector<UrlPattern>;

// The list of the application: every page of the service origin, the community
// chat link, and the account page for a call that names Safari. An empty origin
// or link (no service configured) adds no entry for it.
UrlList application_url_list(std::string_view service_origin, std::string_view chat_link);

bool url_pattern_matches(std::string_view pattern, std::string_view url);

// Nothing when the list allows the URL (with the named application, if any),
// else "Not allowed to open url <url>" (and " with <app>").
Result<void> check_url(const UrlList& list, std::string_view url, const std::optional<std::string>& with);

}  // namespace tervalon::plugins
