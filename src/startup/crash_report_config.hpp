#pragma once
// Reading the compiled-in crash-report configuration: a JSON object with the
// organisation and a map from project name to DSN; the host reports to the
// project `tervalon-windows`.
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace tervalon {

// The DSN text of `tervalon-windows`, or the whole panic message when the
// text is not JSON, `projects` is missing or not an object, or the entry is
// missing or not a text. Other members are ignored.
Result<std::string> crash_report_dsn(std::string_view config_text);

}  // namespace tervalon
