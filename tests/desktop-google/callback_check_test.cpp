// What a callback target means, by its query alone.
#include "native-auth/desktop-google/callback_check.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tervalon::native_auth::desktop_google {
namespace {

// Has letters in both cases, so that one row below can differ from it in case alone, and starts
// with the X which another row sends as %58.
const std::string kState = "Xq3v_Tn0-8wRkLs2YpBz7HdJc4FmUe9AaGiOtNhWbVQ";

// "code:<value>", "cancelled" or "invalid".
std::string verdict(const std::string& target, const std::string& expected_state = kState) {
  // The result has two levels: no value at all means the callback proves nothing, and a value
  // holds either the code or the user's refusal. Flattening it to a string lets each table row
  // state its outcome in one column.
  const auto outcome = check_authorization_callback(target, expected_state);
  if (!outcome) return "invalid";
  if (const auto* code = std::get_if<AuthorizationCode>(&*outcome)) return "code:" + code->value;
  return "cancelled";
}

// The state outranks everything: a refusal with a wrong or missing state is invalid, not
// cancelled. Next, a single error decides even beside a valid code: access_denied in exactly that
// spelling cancels, and any other value, the empty one included, is invalid. An error sent twice
// counts as not sent, whereas a repeated state or code is invalid. What is left needs one code of
// 1 to 4096 decoded bytes.
TEST(CallbackCheck, JudgesTheQueryByTheTable) {
  const std::string s = "state=" + kState;
  const std::string code_4096(4096, 'c');
  // 12288 bytes in the target that decode to 4096, so a limit applied before decoding would refuse
  // it.
  std::string percent_c_4096;
  for (int i = 0; i < 4096; ++i) percent_c_4096 += "%63";
  struct Case {
    std::string what, target, verdict;
  };
  // The size is taken after decoding and repair: 4094 letters and %FF give 4094 + 3 = 4097 bytes,
  // one too many. In the semicolon row the state's value runs on to the next & and so no longer
  // matches. Controls are trimmed at the end of the target but kept inside it. Some literals are
  // split before a "b" because a hex escape would otherwise take that letter as another digit.
  const Case cases[] = {
      {"code and state", "/oauth2callback?" + s + "&code=abc", "code:abc"},
      {"code before the state, other pairs ignored", "/oauth2callback?code=abc&scope=email+openid&authuser=0&" + s,
       "code:abc"},
      {"no state", "/oauth2callback?code=abc", "invalid"},
      {"state twice, the same both times", "/oauth2callback?" + s + "&" + s + "&code=abc", "invalid"},
      {"another state", "/oauth2callback?state=other&code=abc", "invalid"},
      {"state in other letter case", "/oauth2callback?state=xQ3V_tN0-8WrKlS2yPbZ7hDjC4fMuE9aAgIoTnHwBvq&code=abc",
       "invalid"},
      {"state sent percent-encoded", "/oauth2callback?state=%58q3v_Tn0-8wRkLs2YpBz7HdJc4FmUe9AaGiOtNhWbVQ&code=abc",
       "code:abc"},
      {"refusal", "/oauth2callback?error=access_denied&" + s, "cancelled"},
      {"refusal beside a valid code", "/oauth2callback?" + s + "&code=abc&error=access_denied", "cancelled"},
      {"refusal with a wrong state", "/oauth2callback?state=x&error=access_denied", "invalid"},
      {"refusal without a state", "/oauth2callback?error=access_denied", "invalid"},
      {"another error beside a valid code", "/oauth2callback?" + s + "&code=abc&error=server_error", "invalid"},
      {"error in capitals", "/oauth2callback?" + s + "&error=ACCESS_DENIED", "invalid"},
      {"empty error", "/oauth2callback?" + s + "&code=abc&error=", "invalid"},
      {"error without =", "/oauth2callback?" + s + "&code=abc&error", "invalid"},
      {"error twice is ignored", "/oauth2callback?" + s + "&error=a&error=access_denied&code=abc", "code:abc"},
      {"error twice without a code", "/oauth2callback?" + s + "&error=a&error=access_denied", "invalid"},
      {"code of 4096 bytes", "/oauth2callback?" + s + "&code=" + code_4096, "code:" + code_4096},
      {"code of 4097 bytes", "/oauth2callback?" + s + "&code=" + code_4096 + "c", "invalid"},
      {"empty code", "/oauth2callback?" + s + "&code=", "invalid"},
      {"code without =", "/oauth2callback?" + s + "&code", "invalid"},
      {"code twice", "/oauth2callback?" + s + "&code=a&code=b", "invalid"},
      {"plus is a space, %2B a plus", "/oauth2callback?" + s + "&code=4/0A+b%2Bc", "code:4/0A b+c"},
      {"a byte that is not UTF-8", "/oauth2callback?" + s + "&code=a%FFb",
       "code:a\xEF\xBF\xBD"
       "b"},
      {"a truncated sequence is one replacement", "/oauth2callback?" + s + "&code=a%E2%82", "code:a\xEF\xBF\xBD"},
      {"the limit counts decoded bytes", "/oauth2callback?" + s + "&code=" + percent_c_4096, "code:" + code_4096},
      {"a replacement counts 3 bytes", "/oauth2callback?" + s + "&code=" + std::string(4094, 'c') + "%FF", "invalid"},
      {"a semicolon does not separate pairs", "/oauth2callback?" + s + ";x=1&code=abc", "invalid"},
      {"a code only behind the #", "/oauth2callback?" + s + "#code=abc", "invalid"},
      {"the fragment ends the query", "/oauth2callback?" + s + "&code=abc#state=other", "code:abc"},
      {"empty pieces are skipped", "/oauth2callback?&&" + s + "&&code=abc&", "code:abc"},
      {"names are decoded", "/oauth2callback?%73tate=" + kState + "&c%6Fde=abc", "code:abc"},
      {"names in other letter case do not count", "/oauth2callback?STATE=" + kState + "&code=abc", "invalid"},
      {"an empty query", "/oauth2callback?", "invalid"},
      {"trailing controls are trimmed like a URL parser does", "/oauth2callback?" + s + "&code=abc\x01\x1F",
       "code:abc"},
      {"controls inside stay",
       "/oauth2callback?" + s +
           "&code=a\x01"
           "b",
       "code:a\x01"
       "b"},
      {"non-ASCII text", "/oauth2callback?" + s + "&code=caf\xC3\xA9", "code:caf\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(verdict(c.target), c.verdict);
  }
}

// An empty expected state is matched by "state=" with nothing behind it. The second line shows
// that the sent value is decoded before the comparison: a+b becomes "a b".
TEST(CallbackCheck, AcceptsAnExpectedStateOfAnyLength) {
  EXPECT_EQ(verdict("/oauth2callback?state=&code=a", ""), "code:a");
  EXPECT_EQ(verdict("/oauth2callback?state=a+b&code=a", "a b"), "code:a");
}

// The last piece, "a" without =, still counts as a pair with an empty value, which makes three
// matches for "a". "A" is a different name, so its value 4 is not among them.
TEST(QueryPairs, MatchByExactNameInOrder) {
  const auto pairs = parse_form_query("a=1&b=2&a=3&A=4&a");
  const auto matches = matching_query_pairs(pairs, "a");
  ASSERT_EQ(matches.size(), 3u);
  EXPECT_EQ(matches[0]->value, "1");
  EXPECT_EQ(matches[1]->value, "3");
  EXPECT_EQ(matches[2]->value, "");
  EXPECT_TRUE(matching_query_pairs(pairs, "c").empty());
  EXPECT_EQ(unique_query_value(pairs, "b"), "2");
  EXPECT_EQ(unique_query_value(pairs, "A"), "4");
  // No value comes back both for a name sent three times and for one never sent; a caller that
  // must tell these apart needs matching_query_pairs.
  EXPECT_FALSE(unique_query_value(pairs, "a"));
  EXPECT_FALSE(unique_query_value(pairs, "c"));
}

}  // namespace
}  // namespace tervalon::native_auth::desktop_google
