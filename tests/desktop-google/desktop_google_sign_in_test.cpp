// The whole desktop sign-in on real loopback sockets: the test plays the
// browser (it follows the authorization URL to the loopback callback) and
// the token endpoint.
#include "native-auth/desktop-google/desktop_google_sign_in.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "configuration/build_settings.hpp"
#include "native-auth/desktop-google/form_encoding.hpp"
#include "native-auth/desktop-google/sign_in_guard.hpp"
#include "tests/desktop-google/expected_pages.hpp"
#include "tests/desktop-google/loopback_client.hpp"
#include "tests/desktop-google/token_endpoint_stand_in.hpp"

namespace tervalon::native_auth::desktop_google {
namespace {

using namespace desktop_google_testing;
using namespace std::chrono_literals;

// The client ID and the nonce hold only characters that form encoding leaves alone, so the
// expected URL can splice them in unescaped.
const std::string kClientId = "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com";
const std::string kSecret = "TESTSEC-aB3_dE6-gH9_jK2-mN5_pQ8-sT1";
const std::string kNonce = "nonce_0123456789-ABCDEFabcdef";
const std::string kAuthorizationEndpoint = "https://accounts.example/o/oauth2/v2/auth";

// The authorization page as the browser was asked to open it.
struct OpenedPage {
  std::string url;
  FormPairs pairs;

  // Gives the first pair of that name. The fallback for a missing name is a visible text, so a
  // failed comparison shows what was absent.
  std::string value(std::string_view name) const {
    for (const auto& pair : pairs) {
      if (pair.name == name) return pair.value;
    }
    return "<none>";
  }
  std::uint16_t port() const {
    const auto redirect = value("redirect_uri");
    return static_cast<std::uint16_t>(std::stoi(redirect.substr(redirect.rfind(':') + 1)));
  }
};

OpenedPage read_page(const std::string& url) {
  return {url, parse_form_query(std::string_view(url).substr(url.find('?') + 1))};
}

// Flattens the three outcomes to one string, so that a test compares a single value and a mismatch
// prints the actual failure message.
std::string describe(const DesktopSignInResult& result) {
  if (const auto* token = std::get_if<IdToken>(&result)) return "token:" + token->token;
  if (std::holds_alternative<SignInCancelled>(result)) return "cancelled";
  return std::get<SignInFailed>(result).message;
}

// What the reader does in the browser once the page is open; or no browser
// can be started at all.
enum class Reader { grants, refuses, stays_away, has_no_browser };

// Plays everything around the sign-in. The open_url hook records the page and starts a browser
// thread, which calls the loopback callback; the sign-in then redeems the code at endpoint_, which
// checks it against the recorded page. Three kinds of threads meet here, so mutex_ guards the
// pages, the browser answers and the list of browser threads.
class SignInFlow : public ::testing::Test {
 protected:
  // The token endpoint answers a token for a verifier that matches the
  // challenge of the page, and refuses anything else.
  SignInFlow()
      : endpoint_([this](const ReceivedRequest& request) {
          // The verifier is taken by position, as the fourth of six pairs. A form of another size
          // leaves it empty, and the challenge then does not match.
          const auto form = parse_form_query(request.body);
          const auto verifier = form.size() == 6 ? form[3].value : "";
          const auto opened = pages();
          // The latest page counts, since some tests run several sign-ins on one fixture.
          if (opened.empty() || code_challenge(verifier) != opened.back().value("code_challenge")) {
            return ScriptedAnswer{json_answer("400 Bad Request", R"({"error":"invalid_grant"})")};
          }
          return ScriptedAnswer{json_answer(token_status_, R"({"id_token":"id-token-1","access_token":"a"})")};
        }) {}

  // Browser threads use the members, and destroying a joinable std::thread ends the process, so
  // they are joined before any member goes.
  ~SignInFlow() override { join_browsers(); }

  // The default configuration carries a second key besides clientId, so the passing tests also
  // show that an extra key does no harm.
  IdentityProvider provider(std::string config = R"({"clientId":")" + kClientId + R"(","legacyClientIds":["old"]})") {
    return {kAuthorizationEndpoint, endpoint_.url(), std::move(config), kSecret};
  }

  SignInEnvironment environment(Reader reader) {
    SignInEnvironment environment;
    environment.open_url = [this, reader](const std::string& url) -> Result<void> {
      std::lock_guard lock(mutex_);
      // Recorded before the reader's choice is looked at, so a test can read the port and the URL
      // even when no browser starts.
      pages_.push_back(read_page(url));
      if (reader == Reader::has_no_browser) return fail("no default handler for https");
      if (reader != Reader::stays_away) {
        // The browser needs its own thread: follow blocks until the answer has come, and it takes
        // mutex_, which this hook still holds. The page is copied because a later push_back may
        // move the elements of pages_.
        browsers_.emplace_back([this, page = pages_.back(), reader] { follow(page, reader); });
      }
      return {};
    };
    environment.focus_window = [this] { ++focused_; };
    // The limits are generous for loopback, yet a lost redirect or token answer still ends in a
    // failed test instead of a hang.
    environment.callback = {.deadline = 20s};
    environment.token_timeout = 5s;
    return environment;
  }

  // The browser's side of the redirect: the provider sends it back to the
  // loopback address with the code, or with the reader's refusal.
  void follow(const OpenedPage& page, Reader reader) {
    // The code is sent escaped: 4%2F0Ab-code must reach the token endpoint as 4/0Ab-code once its
    // form is decoded.
    const std::string query = reader == Reader::grants ? "code=4%2F0Ab-code&scope=email+openid" : "error=access_denied";
    // The exchange runs without the lock, because it lasts until the listener closes the
    // connection and other threads need pages() meanwhile.
    const auto answer = send_and_read(page.port(), "GET /oauth2callback?state=" + page.value("state") + "&" + query +
                                                       " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    std::lock_guard lock(mutex_);
    browser_answers_.push_back(answer);
  }

  std::vector<OpenedPage> pages() {
    std::lock_guard lock(mutex_);
    return pages_;
  }
  // What the browser showed, once every browser has finished reading.
  std::vector<std::string> browser_answers() {
    // A sign-in can return while its browser is still reading, so the answers are complete only
    // after the join.
    join_browsers();
    std::lock_guard lock(mutex_);
    return browser_answers_;
  }
  void join_browsers() {
    std::vector<std::thread> browsers;
    {
      std::lock_guard lock(mutex_);
      // The threads are moved out under the lock but joined after it is released: follow needs
      // mutex_ to store its answer, so joining while holding it would deadlock. A second call
      // finds the list empty and does nothing.
      browsers.swap(browsers_);
    }
    for (auto& browser : browsers) browser.join();
  }

  // Read on the endpoint's thread without mutex_, so set it before starting the sign-in.
  std::string token_status_ = "200 OK";
  std::mutex mutex_;
  std::vector<OpenedPage> pages_;
  std::vector<std::string> browser_answers_;
  std::vector<std::thread> browsers_;
  std::atomic<int> focused_{0};
  // Declared last on purpose of lifetime: its thread runs the script, which uses the members
  // above. They exist before that thread starts, and it is joined before they are destroyed.
  TokenEndpointStandIn endpoint_;
};

TEST_F(SignInFlow, OpensThePageWaitsForTheRedirectAndRedeemsTheCode) {
  const auto result = desktop_google_sign_in(provider(), environment(Reader::grants), kNonce);
  EXPECT_EQ(describe(result), "token:id-token-1");

  // The authorization URL: exactly the nine pairs, in their order.
  ASSERT_EQ(pages().size(), 1u);
  const auto page = pages().front();
  const auto port = std::to_string(page.port());
  const auto state = page.value("state");
  const auto challenge = page.value("code_challenge");
  // The raw URL is compared, not the decoded pairs, so the escaping is checked too: the colon as
  // %3A, the slash as %2F and the spaces in the scope as plus signs.
  EXPECT_EQ(page.url, kAuthorizationEndpoint + "?client_id=" + kClientId + "&redirect_uri=http%3A%2F%2F127.0.0.1%3A" +
                          port + "%2Foauth2callback" + "&response_type=code&scope=openid+email+profile&state=" + state +
                          "&nonce=" + kNonce + "&code_challenge=" + challenge +
                          "&code_challenge_method=S256&prompt=select_account");
  // 43 characters are what 32 bytes make in unpadded base64url: 256 bits at six per character,
  // rounded up. A SHA-256 digest, which S256 uses for the challenge, has that size.
  EXPECT_EQ(state.size(), 43u);
  EXPECT_EQ(challenge.size(), 43u);

  // The token request: the code, the verifier behind the challenge, the same redirect.
  const auto requests = endpoint_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto form = parse_form_query(requests[0].body);
  ASSERT_EQ(form.size(), 6u);
  // The verifier is random, so its row holds the received value itself and checks only the name
  // and the place; the checks after the loop tie it to the challenge.
  const std::pair<std::string, std::string> expected[] = {
      {"client_id", kClientId},
      {"client_secret", kSecret},
      {"code", "4/0Ab-code"},
      {"code_verifier", form[3].value},
      {"redirect_uri", "http://127.0.0.1:" + port + "/oauth2callback"},
      {"grant_type", "authorization_code"},
  };
  // The size check above keeps the index inside the six expected rows.
  for (std::size_t i = 0; i < form.size(); ++i) {
    EXPECT_EQ(form[i].name, expected[i].first);
    EXPECT_EQ(form[i].value, expected[i].second);
  }
  EXPECT_EQ(form[3].value.size(), 43u);
  EXPECT_EQ(code_challenge(form[3].value), challenge);
  EXPECT_NE(form[3].value, state) << "the verifier and the state are two tokens";

  EXPECT_EQ(focused_.load(), 1);
  ASSERT_EQ(browser_answers().size(), 1u);
  EXPECT_EQ(browser_answers().front(), code_page());
  EXPECT_FALSE(connect_loopback(page.port())) << "the listener is closed";
}

TEST_F(SignInFlow, ARefusalAtTheProviderIsACancelledSignInWithoutTokenRequest) {
  EXPECT_EQ(describe(desktop_google_sign_in(provider(), environment(Reader::refuses), kNonce)), "cancelled");
  EXPECT_EQ(focused_.load(), 1);
  EXPECT_TRUE(endpoint_.requests().empty());
  EXPECT_EQ(browser_answers(), std::vector<std::string>{cancel_page()});
}

// The first sign-in runs on its own thread with no browser. Once its page is recorded it is under
// way, so the second call on this thread is sure to overlap it. The test then plays the browser
// itself to let the first one finish.
TEST_F(SignInFlow, ASecondSignInWhileOneWaitsIsRefusedAndTheFirstGoesOn) {
  auto first = std::async(std::launch::async,
                          [&] { return desktop_google_sign_in(provider(), environment(Reader::stays_away), kNonce); });
  while (pages().empty()) std::this_thread::sleep_for(5ms);

  EXPECT_EQ(describe(desktop_google_sign_in(provider(), environment(Reader::grants), kNonce)),
            "Google sign-in is already open");
  EXPECT_EQ(pages().size(), 1u) << "the refused sign-in opened nothing";

  follow(pages().front(), Reader::grants);
  EXPECT_EQ(describe(first.get()), "token:id-token-1");
  // Ended, so the next one starts from nothing: a new port, a new state.
  EXPECT_EQ(describe(desktop_google_sign_in(provider(), environment(Reader::refuses), kNonce)), "cancelled");
  // One page from the first sign-in and one from the last; the refused one in between added none.
  ASSERT_EQ(pages().size(), 2u);
  EXPECT_NE(pages()[0].value("state"), pages()[1].value("state"));
}

TEST_F(SignInFlow, TheConfigurationMustNameTheClient) {
  // Text that is not JSON gets one message; valid JSON without a string under exactly "clientId"
  // gets the other, be it a number, null, another spelling or an array.
  const std::pair<std::string, std::string> cases[] = {
      {"not json", "Invalid desktop OAuth configuration"},
      {"", "Invalid desktop OAuth configuration"},
      {"{}", "Missing desktop Google client ID"},
      {R"({"clientId":5})", "Missing desktop Google client ID"},
      {R"({"clientId":null})", "Missing desktop Google client ID"},
      {R"({"client_id":"x"})", "Missing desktop Google client ID"},
      {R"(["clientId"])", "Missing desktop Google client ID"},
  };
  // The reader would grant access, so a configuration wrongly accepted would show up as a token
  // instead of the expected message.
  for (const auto& [config, sentence] : cases) {
    SCOPED_TRACE(config);
    EXPECT_EQ(describe(desktop_google_sign_in(provider(config), environment(Reader::grants), kNonce)), sentence);
  }
  EXPECT_TRUE(pages().empty());
  EXPECT_TRUE(SignInInProgressGuard::take()) << "every refusal cleared the flag";
}

// An empty string still counts as a client ID, unlike null or a number, and goes into the URL as
// it is. Refusing the browser ends the sign-in right after the URL is recorded.
TEST_F(SignInFlow, AnEmptyClientIdIsTakenAsItIs) {
  EXPECT_EQ(
      describe(desktop_google_sign_in(provider(R"({"clientId":""})"), environment(Reader::has_no_browser), kNonce)),
      "Google authorization window could not open");
  ASSERT_EQ(pages().size(), 1u);
  EXPECT_TRUE(pages().front().url.starts_with(kAuthorizationEndpoint + "?client_id=&redirect_uri="));
}

TEST_F(SignInFlow, ABrowserThatCannotStartReleasesThePortAndTheFlag) {
  EXPECT_EQ(describe(desktop_google_sign_in(provider(), environment(Reader::has_no_browser), kNonce)),
            "Google authorization window could not open");
  EXPECT_FALSE(connect_loopback(pages().front().port()));
  EXPECT_EQ(focused_.load(), 0);
  // A full second sign-in succeeds only if the failed one has given up the in-progress flag.
  EXPECT_EQ(describe(desktop_google_sign_in(provider(), this->environment(Reader::grants), kNonce)),
            "token:id-token-1");
}

TEST_F(SignInFlow, AFailedRandomSourceFailsTheSignIn) {
  // The verifier's request fails, or the state's after it.
  for (int failing_call : {1, 2}) {
    SCOPED_TRACE(failing_call);
    // The local variable hides the member function of the same name inside its own initializer,
    // hence this->.
    auto environment = this->environment(Reader::grants);
    // The count is shared through a pointer, so copies of the hook go on counting together and a
    // fresh one starts for each case.
    auto calls = std::make_shared<int>(0);
    environment.random = [calls, failing_call](std::span<std::uint8_t> bytes) {
      // The failing call returns false without filling the bytes. With failing_call 2, the first
      // call gets real random bytes and the second fails.
      return ++*calls != failing_call && system_random(bytes);
    };
    EXPECT_EQ(describe(desktop_google_sign_in(provider(), environment, kNonce)), "Secure random source failed");
  }
  EXPECT_TRUE(pages().empty()) << "no page opens with guessable codes";
  EXPECT_TRUE(SignInInProgressGuard::take());
}

TEST_F(SignInFlow, NoRedirectInTimeEndsTheSignInWithoutFocus) {
  auto environment = this->environment(Reader::stays_away);
  environment.callback.deadline = 200ms;
  EXPECT_EQ(describe(desktop_google_sign_in(provider(), environment, kNonce)),
            "Google sign-in timed out. Please try again.");
  EXPECT_EQ(focused_.load(), 0);
  EXPECT_FALSE(connect_loopback(pages().front().port()));
}

// The refused answer still carries an id_token in its body, so this also shows that the status
// decides. The window is focused once the redirect has arrived, before the outcome of the token
// request is known.
TEST_F(SignInFlow, ARefusedTokenRequestEndsTheSignInAfterFocusing) {
  token_status_ = "401 Unauthorized";
  EXPECT_EQ(describe(desktop_google_sign_in(provider(), environment(Reader::grants), kNonce)),
            "Google token exchange was rejected. Please try again.");
  EXPECT_EQ(focused_.load(), 1);
  EXPECT_TRUE(SignInInProgressGuard::take());
}

TEST_F(SignInFlow, TheBrowserInheritsNoSocketOfTheSignIn) {
  auto environment = this->environment(Reader::grants);
  // The fixture's hook is kept and called at the end of the wrapper, so the sign-in still
  // completes after the listing.
  const auto open = environment.open_url;
  std::string child_fds;
  environment.open_url = [&](const std::string& url) {
    // A program started now, as the browser would be, lists what it inherited.
    if (FILE* child = ::popen("ls -l /proc/$$/fd", "r")) {
      char line[512];
      while (std::fgets(line, sizeof line, child)) child_fds += line;
      ::pclose(child);
    }
    return open(url);
  };
  EXPECT_EQ(describe(desktop_google_sign_in(provider(), environment, kNonce)), "token:id-token-1");
  // An empty listing would make the next check pass without proving anything.
  EXPECT_NE(child_fds, "");
  EXPECT_EQ(child_fds.find("socket:"), std::string::npos) << child_fds;
}

TEST_F(SignInFlow, AnUnconfiguredBuildCannotStartASignIn) {
  if (configuration::desktop_sign_in_config.find("clientId") != std::string_view::npos) {
    GTEST_SKIP() << "this build names a desktop client";
  }
  const auto built =
      identity_provider_on_hosts(configuration::google_authorization_host, configuration::google_token_host,
                                 std::string(configuration::desktop_sign_in_config), "");
  EXPECT_EQ(built.authorization_endpoint,
            "https://" + std::string(configuration::google_authorization_host) + "/o/oauth2/v2/auth");
  EXPECT_EQ(built.token_endpoint, "https://" + std::string(configuration::google_token_host) + "/token");
  // The missing client ID ends the sign-in before a page opens, so the real hosts are not
  // contacted.
  EXPECT_EQ(describe(desktop_google_sign_in(built, environment(Reader::grants), kNonce)),
            "Missing desktop Google client ID");
}

}  // namespace
}  // namespace tervalon::native_auth::desktop_google
