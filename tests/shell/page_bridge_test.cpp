/*
 * Checks the scripts and rules that tie the page to the application: the per-run key, the bridge
 * script that carries it, the policy edit that admits one more origin, the script that delivers
 * events, and the rule for navigation. Most tests build a string and search it for exact
 * fragments, so they depend on the spacing of the generated text.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/shell/bridge_script.hpp"
#include "platform/shell/page_policy.hpp"
#include "platform/shell/navigation_rule.hpp"

namespace tervalon::shell {
namespace {

TEST(InvokeKey, IsFreshRandomHexForEachRun) {
  std::set<std::string> keys;
  // A set drops duplicates, so 20 entries at the end mean that no key came twice.
  for (int i = 0; i < 20; ++i) {
    const std::string key = new_invoke_key();
    EXPECT_EQ(key.size(), 64u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 20u);
}

// No placeholder may be left in the script. Without a road the constant becomes the literal null;
// with one, the JSON text is inserted unquoted and so reads as an object literal.
TEST(BridgeScript, CarriesTheKeyOnceAndNoPlaceholder) {
  const std::string key = new_invoke_key();
  const std::string script = bridge_script(key);
  EXPECT_NE(script.find("'" + key + "'"), std::string::npos);
  EXPECT_EQ(script.find("__TERVALON_INVOKE_KEY__"), std::string::npos);
  EXPECT_EQ(script.find("__TERVALON_BOOK_ROAD__"), std::string::npos);
  EXPECT_NE(script.find("const bookRoad = null;"), std::string::npos);
  EXPECT_NE(script.find("__TERVALON_IPC__"), std::string::npos);
  const std::string road = R"({"origin":"http://127.0.0.1:4000","key":"k"})";
  EXPECT_NE(bridge_script(key, road).find("const bookRoad = " + road + ";"), std::string::npos);
}

TEST(PagePolicy, NamesTheRoadsOriginInTheConnectSourcesOfThePageOnly) {
  const std::string page =
      R"(<meta charset="UTF-8" />
    <meta http-equiv="Content-Security-Policy" content="default-src 'self'; connect-src 'self' ipc: data:; img-src 'self'" />
    <p>connect-src </p>)";
  // The origin goes in directly after the directive's name, ahead of 'self'. The same words in the
  // paragraph must stay as they are, and an empty origin or a page without a policy returns the
  // bytes unchanged.
  const auto served = [](const std::string& html, std::string_view origin) {
    const Bytes bytes = allow_connect_origin(Bytes(html.begin(), html.end()), origin);
    return std::string(bytes.begin(), bytes.end());
  };
  const std::string with_road = served(page, "http://127.0.0.1:4000");
  EXPECT_NE(with_road.find("connect-src http://127.0.0.1:4000 'self' ipc: data:; img-src"), std::string::npos);
  // The search starts at the paragraph, so the origin inside the policy does not count.
  EXPECT_EQ(with_road.find("127.0.0.1", with_road.find("<p>")), std::string::npos);
  EXPECT_EQ(served(page, ""), page);
  const std::string no_policy = "<p>connect-src </p>";
  EXPECT_EQ(served(no_policy, "http://127.0.0.1:4000"), no_policy);
}

TEST(EventScript, PassesChannelAndPayloadAsPlainLiterals) {
  const std::string script =
      event_script("updater://progress\");alert(1);//", Json{{"text", "line\u2028sep </script> \"q\""}});
  // Everything outside the ASCII range is escaped, so no character can end the literal or the line.
  for (unsigned char c : script) EXPECT_LT(c, 0x80);
  // The channel tries to close its string early; its quote has to come out escaped for the rest to
  // remain text.
  EXPECT_NE(script.find(R"("updater://progress\");alert(1);//")"), std::string::npos);
  EXPECT_NE(script.find(R"(\u2028)"), std::string::npos);
  // rfind limited to position 0 is a test for the beginning. The && makes the script do nothing in
  // a page where the bridge object does not exist.
  EXPECT_EQ(script.rfind("window.__TERVALON_IPC__ && window.__TERVALON_IPC__.deliverEvent(", 0), 0u);
}

// The origin must end where the allowed one ends, so localhost.evil is refused although it begins
// with the allowed text. A blob address is judged by the origin inside it.
TEST(NavigationRule, KeepsTheWindowOnTheAppsOwnPages) {
  const std::vector<std::string> app{"tervalon://localhost"};
  for (const char* uri : {"tervalon://localhost", "tervalon://localhost/", "tervalon://localhost/library/1?x#y",
                          "about:blank", "about:srcdoc", "blob:tervalon://localhost/3f2a"}) {
    EXPECT_TRUE(navigation_stays_in_app(uri, app)) << uri;
  }
  for (const char* uri : {"https://example.com/", "tervalon://localhost.evil/", "tervalon://other/",
                          "http://127.0.0.1:5173/", "file:///etc/passwd", "data:text/html,hi",
                          "blob:https://example.com/1", "javascript:alert(1)"}) {
    EXPECT_FALSE(navigation_stays_in_app(uri, app)) << uri;
  }
  // The same host and port were refused above; being in the list is what admits them.
  EXPECT_TRUE(navigation_stays_in_app("http://127.0.0.1:5173/src/main.tsx",
                                      {"tervalon://localhost", "http://127.0.0.1:5173"}));
}

}  // namespace
}  // namespace tervalon::shell
