#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/shell/bridge_script.hpp"
#include "platform/shell/navigation_rule.hpp"

namespace tervalon::shell {
namespace {

TEST(InvokeKey, IsFreshRandomHexForEachRun) {
  std::set<std::string> keys;
  for (int i = 0; i < 20; ++i) {
    const std::string key = new_invoke_key();
    EXPECT_EQ(key.size(), 64u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 20u);
}

TEST(BridgeScript, CarriesTheKeyOnceAndNoPlaceholder) {
  const std::string key = new_invoke_key();
  const std::string script = bridge_script(key);
  EXPECT_NE(script.find("'" + key + "'"), std::string::npos);
  EXPECT_EQ(script.find("__TERVALON_INVOKE_KEY__"), std::string::npos);
  EXPECT_NE(script.find("__TERVALON_IPC__"), std::string::npos);
}

TEST(EventScript, PassesChannelAndPayloadAsPlainLiterals) {
  const std::string script =
      event_script("updater://progress\");alert(1);//", Json{{"text", "line\u2028sep </script> \"q\""}});
  // Everything outside the ASCII range is escaped, so no character can end the literal or the line.
  for (unsigned char c : script) EXPECT_LT(c, 0x80);
  EXPECT_NE(script.find(R"("updater://progress\");alert(1);//")"), std::string::npos);
  EXPECT_NE(script.find(R"(\u2028)"), std::string::npos);
  EXPECT_EQ(script.rfind("window.__TERVALON_IPC__ && window.__TERVALON_IPC__.deliverEvent(", 0), 0u);
}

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
  EXPECT_TRUE(navigation_stays_in_app("http://127.0.0.1:5173/src/main.tsx",
                                      {"tervalon://localhost", "http://127.0.0.1:5173"}));
}

}  // namespace
}  // namespace tervalon::shell
