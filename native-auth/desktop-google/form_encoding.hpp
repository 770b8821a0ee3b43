#pragma once
// application/x-www-form-urlencoded, both ways: the authorization request's
// query and the token request's body are written in it, and the browser's
// callback query is read in it.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tervalon::native_auth::desktop_google {

struct FormPair {
  std::string name;
  std::string value;
};
using FormPairs = std::vector<FormPair>;

// "name=value&..." in the given order; a space becomes "+", and every byte
// but ASCII letters, digits and "*-._" is percent-encoded (":" and "/" too).
std::string form_urlencode(const FormPairs& pairs);

// The pairs of a query in their order: cut at "&" (empty pieces skipped),
// then at the first "="; "+" reads as a space, then "%XY" as its byte, and
// the bytes as UTF-8 with U+FFFD for each ill-formed subpart.
FormPairs parse_form_query(std::string_view query);

}  // namespace tervalon::native_auth::desktop_google
