#include "src/commands/document_source.hpp"

#include <cctype>
#include <string>

#include "platform/shell/text_codec.hpp"

namespace tervalon {
namespace {

constexpr std::string_view kUrlRefused = "cannot use a URL to load files on desktop and iOS";
constexpr std::string_view kInvalidFileUrl = "invalid file URL";

// The length of the scheme at the start of `text` ("file" of "file:///x"), or 0.
std::size_t scheme_length(std::string_view text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ':') return i;
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

Result<std::filesystem::path> file_url_path(std::string_view rest) {
  // Query and fragment name no part of a file.
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !equals_ignoring_case(host, "localhost")) return fail(std::string(kInvalidFileUrl));
    rest = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  }
  if (!rest.starts_with('/')) return fail(std::string(kInvalidFileUrl));
  // An escaped NUL would cut the path short; "%00" is the only escape of one.
  if (rest.find("%00") != std::string_view::npos) return fail(std::string(kInvalidFileUrl));
  return std::filesystem::path(shell::percent_decode(rest));
}

}  // namespace

Result<std::filesystem::path> document_source_path(std::string_view uri) {
  const std::size_t scheme = scheme_length(uri);
  if (scheme < 2) return std::filesystem::path(std::string(uri));
  if (!equals_ignoring_case(uri.substr(0, scheme), "file")) return fail(std::string(kUrlRefused));
  return file_url_path(uri.substr(scheme + 1));
}

}  // namespace tervalon
