#pragma once
// The reader's languages for the web view: WebKit otherwise reports the C
// locale's "C" to the page when no locale is set up, and the interface would
// not start in the reader's language.
#include <string>
#include <string_view>
#include <vector>

namespace tervalon::shell {

// Turns POSIX locale names in preference order ("de_DE.UTF-8", "pt_BR@euro",
// "C") into distinct language tags ("de-DE", "pt-BR"); "C" and "POSIX" drop out.
std::vector<std::string> language_tags(const std::vector<std::string_view>& locale_names);

}  // namespace tervalon::shell
