/*
 * Checks the list that decides which URLs may be opened, first on its own and then behind the
 * opener plugin. The plugin test hands over a callback that records URLs instead of opening them,
 * so what passed the list can be held against the replies the calls got.
 */
#include <gtest/gtest.h>

#include "platform/plugins/plugins.hpp"
#include "tests/shell-fakes/fake_app.hpp"

namespace tervalon::plugins {
namespace {

using shell::Json;

const std::string kOrigin = "https://service.example";
const std::string kChat = "https://chat.example/invite/abc";

TEST(UrlList, MatchesWholeUrlsAgainstTheApplicationList) {
  const UrlList list = application_url_list(kOrigin, kChat);
  struct Case {
    std::string url;
    std::optional<std::string> with;
    bool allowed;
  };
  // Naming a program narrows what passes: the account page is allowed with "Safari", with or
  // without a query, while /help is not, and "firefox" is refused even for the account page.
  const Case cases[] = {
      {kOrigin + "/account", {}, true},
      {kOrigin + "/zh-Hant/connect?code=1", {}, true},
      {kOrigin + "/", {}, true},
      {kChat, {}, true},
      {kChat + "/more", {}, false},
      {kOrigin, {}, false},  // no path: the pattern asks for "/" after the origin
      {"https://service.example.evil.test/account", {}, false},
      {"http://service.example/account", {}, false},
      {"https://elsewhere.example/", {}, false},
      {"file:///etc/passwd", {}, false},
      {kOrigin + "/account", "Safari", true},
      {kOrigin + "/account?tab=2", "Safari", true},
      {kOrigin + "/help", "Safari", false},
      {kOrigin + "/account", "firefox", false},
  };
  for (const auto& c : cases) EXPECT_EQ(check_url(list, c.url, c.with).ok(), c.allowed) << c.url;
  EXPECT_TRUE(application_url_list("", "").empty());
}

TEST(UrlList, StarMatchesAnyRunIncludingSlashes) {
  EXPECT_TRUE(url_pattern_matches("a*b*c", "aXXbYYc"));
  EXPECT_TRUE(url_pattern_matches("a*c", "a/b/c"));
  EXPECT_TRUE(url_pattern_matches("a*", "a"));
  // The pattern has to cover the whole text: its last "c" must end it, and here a "d" follows.
  EXPECT_FALSE(url_pattern_matches("a*c", "a/b/cd"));
  EXPECT_FALSE(url_pattern_matches("abc", "ab"));
}

TEST(OpenerPlugin, OpensAllowedUrlsAndRefusesOthersWithTheirText) {
  test_support::TempFolder temp;
  testing::FakeApp app(temp.path());
  std::vector<std::string> opened;
  auto plugin = make_opener_plugin(application_url_list(kOrigin, kChat), [&](const std::string& url) -> Result<void> {
    opened.push_back(url);
    return {};
  });
  auto send = [&](Json args) {
    testing::ReplyProbe probe;
    auto call = app.call("plugin:opener|open_url", std::move(args), probe);
    // True for refused URLs too: a refusal travels in the reply, not in the return value.
    EXPECT_TRUE(plugin->handle("open_url", call));
    // A copy of the probe shares its state, so an answer that comes after this return is still
    // seen.
    return probe;
  };
  // Success is answered with JSON null; a rejection would make value() a "<no value: ...>" string
  // and fail here with its text.
  EXPECT_EQ(send({{"url", kOrigin + "/account"}}).value(), nullptr);
  EXPECT_EQ(send({{"url", "https://elsewhere.example/x"}}).error(),
            "Not allowed to open url https://elsewhere.example/x");
  EXPECT_EQ(send({{"url", kOrigin + "/help"}, {"with", "Safari"}}).error(),
            "Not allowed to open url " + kOrigin + "/help with Safari");
  EXPECT_EQ(send(Json::object()).error(),
            "invalid args `url` for command `open_url`: command open_url missing required key url");
  // Of the four calls only the first may reach the callback.
  EXPECT_EQ(opened, std::vector<std::string>{kOrigin + "/account"});

}

}  // namespace
}  // namespace tervalon::plugins
