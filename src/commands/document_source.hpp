#pragma once
// Where the `uri` of an import points: a plain path, or the path of a file URL.
#include <filesystem>
#include <string_view>

#include "platform/result.hpp"

namespace tervalon {

// A text that starts with a URL scheme of two or more characters is a URL
// (one letter would be a drive, as in "C:"): a `file` URL gives its path, any
// other scheme is refused. Anything else is a plain path, taken verbatim.
Result<std::filesystem::path> document_source_path(std::string_view uri);

}  // namespace tervalon
