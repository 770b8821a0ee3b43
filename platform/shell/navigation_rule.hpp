#pragma once
// Which navigations of the window stay within the app; the web view refuses
// the others (outside pages are opened by the interface through the opener).
#include <string>
#include <string_view>
#include <vector>

namespace tervalon::shell {

bool navigation_stays_in_app(std::string_view uri, const std::vector<std::string>& allowed_origins);

}  // namespace tervalon::shell
