/*
 * Checks which network addresses the page may reach. One function reduces an address to its
 * origin, another turns a list of origins into a JSON list of filter rules, and a third collects
 * the origins that the configuration names. The rules are judged by a small evaluator in the test,
 * which applies them in order to sample addresses, so the tests look at the effect of the rules
 * more than at their wording.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "configuration/application_context.hpp"
#include "platform/shell/network_rules.hpp"

namespace tervalon::shell {
namespace {

TEST(NetworkOrigin, KeepsSchemeHostAndPortOfWebAddressesOnly) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://service.example", "https://service.example"},
      {"HTTPS://Service.Example:8443/api/v1?x#y", "https://service.example:8443"},
      {"https://key@o123.ingest.example/4", "https://o123.ingest.example"},
      {"http://127.0.0.1:8787/", "http://127.0.0.1:8787"},
      {"wss://socket.example/live", "wss://socket.example"},
      {"https://[::1]:9/", "https://[::1]:9"},
      {"", std::nullopt},
      {"service.example", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"javascript://example.com/%0aalert(1)", std::nullopt},
      {"https://", std::nullopt},
      {"https://:443/", std::nullopt},
      {"https://user@/", std::nullopt},
      {"https://a b.example/", std::nullopt},
  };
  for (const auto& [address, origin] : cases) EXPECT_EQ(network_origin(address), origin) << address;
}

// What the filter does with an address, read the way the engine reads the
// rules: in order, a block matching it blocks, a later exception matching it
// lets it through again. The patterns are of a dialect that ECMAScript reads alike.
bool lets_through(const nlohmann::json& rules, const std::string& address) {
  bool blocked = false;
  for (const auto& rule : rules) {
    const std::regex pattern(rule["trigger"]["url-filter"].get<std::string>(), std::regex::ECMAScript | std::regex::icase);
    // Only a matching rule changes the state, so the last match decides. The search may match
    // anywhere in the address, which leaves anchoring to the patterns themselves.
    if (std::regex_search(address, pattern)) blocked = rule["action"]["type"] == "block";
  }
  return !blocked;
}

TEST(NetworkGuardRules, BlockEverythingButTheAppsOwnAndTheNamedOrigins) {
  const auto rules = nlohmann::json::parse(
      network_guard_rules({"tervalon://localhost", "ipc://localhost", "https://service.example", "http://127.0.0.1:8787"}));
  // The rule that blocks everything must come first; placed later, it would undo the exceptions
  // before it.
  ASSERT_EQ(rules.front()["trigger"]["url-filter"], ".*");
  ASSERT_EQ(rules.front()["action"]["type"], "block");
  // An origin may be followed by nothing, a slash or a question mark. The data, blob and about
  // addresses pass without being in the list given.
  for (const char* address : {"tervalon://localhost/index.html", "tervalon://localhost", "ipc://localhost/local_storage",
                              "https://service.example/api/v1/sync", "https://service.example?x", "http://127.0.0.1:8787/",
                              "data:image/png;base64,AAAA", "blob:tervalon://localhost/3f2a", "about:srcdoc"}) {
    EXPECT_TRUE(lets_through(rules, address)) << address;
  }
  // Near misses: 87870 begins with the allowed port 8787, service.example.evil begins with an
  // allowed host, and others differ only in port or scheme. A plain prefix comparison would let
  // the first two through.
  for (const char* address : {"http://127.0.0.1:9/image.png", "http://127.0.0.1:87870/", "https://service.example.evil/",
                              "https://service.example:444/", "http://service.example/", "tervalon://localhost.evil/",
                              "file:///etc/passwd", "https://tracker.example/pixel.gif"}) {
    EXPECT_FALSE(lets_through(rules, address)) << address;
  }
}

// An unescaped dot would match any character, so a name like axb would pass for a.b. The final
// rule covers the bare origin with nothing after it.
TEST(NetworkGuardRules, EscapeWhatThePatternDialectReads) {
  const auto rules = nlohmann::json::parse(network_guard_rules({"http://a.b:1"}));
  EXPECT_EQ(rules.back()["trigger"]["url-filter"], "^http://a\\.b:1$");
}

// Empty addresses add nothing. Two projects on reports.example give one entry, the number under
// bad is skipped, and text that is not JSON still leaves the service's own origin.
TEST(OutsideOrigins, AreTheServiceAndEveryCrashReportHost) {
  EXPECT_EQ(configuration::outside_origins("", R"({"organization":"","projects":{"tervalon-windows":""}})"),
            std::vector<std::string>{});
  auto origins = configuration::outside_origins(
      "https://service.example/",
      R"({"organization":"o","projects":{"tervalon-windows":"https://k1@reports.example/1",)"
      R"("tervalon-webview":"https://k2@reports.example/2","other":"https://k3@o9.ingest.example/3","bad":7}})");
  // Sorted first, so the test does not depend on the order in which origins are collected.
  std::sort(origins.begin(), origins.end());
  EXPECT_EQ(origins, (std::vector<std::string>{"https://o9.ingest.example", "https://reports.example", "https://service.example"}));
  EXPECT_EQ(configuration::outside_origins("https://service.example", "not json"),
            std::vector<std::string>{"https://service.example"});
}

}  // namespace
}  // namespace tervalon::shell
