#pragma once
// What the browser's redirect to the loopback listener means: the
// authorization code, the reader's refusal, or nothing (one verdict, without
// a reason, for every callback that is malformed, forged or failed).
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "native-auth/desktop-google/form_encoding.hpp"

namespace tervalon::native_auth::desktop_google {

// The authorization code as decoded from the callback's query (1 to 4096 bytes).
struct AuthorizationCode {
  std::string value;
};
// The reader refused access at the identity provider.
struct AuthorizationCancelled {};

using CallbackOutcome = std::variant<AuthorizationCode, AuthorizationCancelled>;

// `target` begins with "/oauth2callback?" (the listener checked it); a query
// counts only with exactly one "state", equal to `expected_state`.
std::optional<CallbackOutcome> check_authorization_callback(std::string_view target, std::string_view expected_state);

// The pairs named `key` exactly (letter case counts), in their order.
std::vector<const FormPair*> matching_query_pairs(const FormPairs& pairs, std::string_view key);

// The value of the one pair named `key`; nothing when none or several are.
std::optional<std::string_view> unique_query_value(const FormPairs& pairs, std::string_view key);

}  // namespace tervalon::native_auth::desktop_google
