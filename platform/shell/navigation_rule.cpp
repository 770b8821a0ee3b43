#include "platform/shell/navigation_rule.hpp"

namespace tervalon::shell {
namespace {

bool within_origin(std::string_view uri, std::string_view origin) {
  if (uri.rfind(origin, 0) != 0) return false;
  const std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace

bool navigation_stays_in_app(std::string_view uri, const std::vector<std::string>& allowed_origins) {
  // Frames of the app's own documents (about:blank, srcdoc, blob: of the app) stay in it.
  if (uri == "about:blank" || uri == "about:srcdoc") return true;
  for (const auto& origin : allowed_origins) {
    if (within_origin(uri, origin)) return true;
    if (uri.rfind("blob:", 0) == 0 && within_origin(uri.substr(5), origin)) return true;
  }
  return false;
}

}  // namespace tervalon::shell
