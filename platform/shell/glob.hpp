#pragma once
// The one pattern dialect of the permission set and its scopes: '*' matches
// any run of characters, '/' included; every other character only itself.
#include <string_view>

namespace tervalon::shell {

bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace tervalon::shell
