#include "platform/shell/system_languages.hpp"

#include <algorithm>

namespace tervalon::shell {

std::vector<std::string> language_tags(const std::vector<std::string_view>& locale_names) {
  std::vector<std::string> tags;
  for (std::string_view name : locale_names) {
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") continue;
    std::string tag(name);
    std::replace(tag.begin(), tag.end(), '_', '-');
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(std::move(tag));
  }
  return tags;
}

}  // namespace tervalon::shell
