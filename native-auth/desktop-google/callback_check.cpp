#include "native-auth/desktop-google/callback_check.hpp"

#include <algorithm>

namespace tervalon::native_auth::desktop_google {
namespace {

constexpr std::string_view kCallbackPath = "/oauth2callback";
constexpr std::size_t kMaxCodeBytes = 4096;

// The query that a URL parser following the WHATWG URL Standard stores for
// "http://127.0.0.1" followed by `target`, for a target that begins with the
// callback path (the listener passes no other). For such a target the parse
// comes down to this: tabs and line breaks are dropped, trailing C0 controls
// and spaces are trimmed, and the query runs from the first "?" to the first
// "#". The parser's percent-encoding of what remains is undone by the form
// decoder, so it cannot change the pairs and is left out.
std::optional<std::string> callback_query(std::string_view target) {
  std::string url;
  for (char c : target) {
    if (c != '\t' && c != '\n' && c != '\r') url.push_back(c);
  }
  while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) url.pop_back();
  const auto question = url.find('?');
  if (url.substr(0, std::min(question, url.find('#'))) != kCallbackPath) return std::nullopt;
  if (question == std::string::npos) return std::string();
  const auto query = url.substr(question + 1);
  return query.substr(0, query.find('#'));
}

}  // namespace

std::vector<const FormPair*> matching_query_pairs(const FormPairs& pairs, std::string_view key) {
  std::vector<const FormPair*> matches;
  for (const auto& pair : pairs) {
    if (pair.name == key) matches.push_back(&pair);
  }
  return matches;
}

std::optional<std::string_view> unique_query_value(const FormPairs& pairs, std::string_view key) {
  const auto matches = matching_query_pairs(pairs, key);
  if (matches.size() != 1) return std::nullopt;
  return std::string_view(matches.front()->value);
}

std::optional<CallbackOutcome> check_authorization_callback(std::string_view target, std::string_view expected_state) {
  const auto query = callback_query(target);
  if (!query) return std::nullopt;
  const auto pairs = parse_form_query(*query);

  const auto state = unique_query_value(pairs, "state");
  if (!state || *state != expected_state) return std::nullopt;

  // A provider's error decides on its own, whatever code stands beside it.
  if (const auto error = unique_query_value(pairs, "error")) {
    if (*error == "access_denied") return AuthorizationCancelled{};
    return std::nullopt;
  }

  const auto code = unique_query_value(pairs, "code");
  if (!code || code->empty() || code->size() > kMaxCodeBytes) return std::nullopt;
  return AuthorizationCode{std::string(*code)};
}

}  // namespace tervalon::native_auth::desktop_google
