// The token exchange against a loopback token endpoint: the request it
// sends, and what each answer becomes.
#include "native-auth/desktop-google/token_exchange.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/desktop-google/token_endpoint_stand_in.hpp"

namespace tervalon::native_auth::desktop_google {
namespace {

using namespace desktop_google_testing;
using namespace std::chrono_literals;

// Builds a valid request aimed at the given address. Its code holds a slash, a space, a plus, an
// ampersand, an equals sign and a non-ASCII letter, so a form encoder that skips one of them
// changes the body. The two-second time-out bounds the cases in which the endpoint never answers.
TokenRequest request_to(const std::string& endpoint) {
  return {
      .endpoint = endpoint,
      .client_id = "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com",
      .client_secret = "TESTSEC-aB3_dE6-gH9_jK2-mN5_pQ8-sT1",
      .code = "4/0A b+c&d=é",
      .code_verifier = "dBjftJeZ4CVP-mJ92K9pquSlR7xuZlUrS9fXQALizMo",
      .redirect_uri = "http://127.0.0.1:40123/oauth2callback",
      .timeout = 2s,
  };
}

// Folds success and failure into one string, so a table can compare both with a single check. The
// prefix keeps a token from passing for an error sentence.
std::string outcome_of(const Result<std::string>& result) {
  return result ? "token:" + result.value() : result.error();
}

TEST(TokenExchange, PostsTheFormOnceWithNothingButItsContentType) {
  TokenEndpointStandIn endpoint(
      [](const ReceivedRequest&) { return ScriptedAnswer{json_answer("200 OK", R"({"id_token":"eyJ.a.b"})")}; });
  EXPECT_EQ(outcome_of(exchange_code_for_id_token(request_to(endpoint.url()))), "token:eyJ.a.b");
  const auto requests = endpoint.requests();
  // An assertion, because the lines below index the first request and must not run on an empty
  // list.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].request_line, "POST /token HTTP/1.1");
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/x-www-form-urlencoded");
  // The client's credentials travel in the form body, so no authorization header may repeat them.
  EXPECT_FALSE(requests[0].headers.contains("authorization"));
  // The body is compared as one string, which pins the field order as well as the encoding. In the
  // code, "/" becomes %2F, the space "+", the real plus %2B, "&" %26, "=" %3D, and "é" its two
  // UTF-8 bytes %C3%A9. Hyphens and underscores stay as they are.
  EXPECT_EQ(requests[0].body,
            "client_id=123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com"
            "&client_secret=TESTSEC-aB3_dE6-gH9_jK2-mN5_pQ8-sT1"
            "&code=4%2F0A+b%2Bc%26d%3D%C3%A9"
            "&code_verifier=dBjftJeZ4CVP-mJ92K9pquSlR7xuZlUrS9fXQALizMo"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A40123%2Foauth2callback"
            "&grant_type=authorization_code");
}

TEST(TokenExchange, TurnsEachAnswerIntoTheTokenOrItsSentence) {
  // The longest token that is accepted. The row after it puts one more "t" into the JSON, which
  // makes 20001 bytes and turns the outcome into a missing token.
  const std::string token_20000(20000, 't');
  const std::string rejected = "Google token exchange was rejected. Please try again.";
  const std::string missing = "Google identity token is missing";
  struct Case {
    std::string what;
    ScriptedAnswer answer;
    std::string outcome;
  };
  // A body that is not JSON and JSON without a usable token give different sentences. The 204 row
  // passes the status check and then fails on its empty body, while the 400 rows are refused on
  // status alone, even with a token in the body.
  const Case cases[] = {
      {"200 with a token",
       {json_answer("200 OK", R"({"id_token":"abc","access_token":"x","expires_in":3599})")},
       "token:abc"},
      {"201 with a token", {json_answer("201 Created", R"({"id_token":"abc"})")}, "token:abc"},
      {"a token of 20000 bytes",
       {json_answer("200 OK", R"({"id_token":")" + token_20000 + R"("})")},
       "token:" + token_20000},
      {"a token of 20001 bytes", {json_answer("200 OK", R"({"id_token":")" + token_20000 + R"(t"})")}, missing},
      {"an empty token", {json_answer("200 OK", R"({"id_token":""})")}, missing},
      {"a number for a token", {json_answer("200 OK", R"({"id_token":5})")}, missing},
      {"no token", {json_answer("200 OK", R"({"access_token":"x"})")}, missing},
      {"an array", {json_answer("200 OK", R"([{"id_token":"abc"}])")}, missing},
      {"plain text", {json_answer("200 OK", "id_token=abc")}, "Invalid Google token response"},
      {"an empty body", {json_answer("200 OK", "")}, "Invalid Google token response"},
      {"a redirect is not followed",
       {"HTTP/1.1 302 Found\r\nLocation: /token\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
       rejected},
      {"400 with a JSON body",
       {json_answer("400 Bad Request", R"({"error":"invalid_grant","id_token":"abc"})")},
       rejected},
      {"400 whose body never comes is not read",
       {"HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\nContent-Length: 5000\r\n\r\n{\"err", true},
       rejected},
      {"500", {json_answer("500 Internal Server Error", "{}")}, rejected},
      {"204 without a body", {"HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n"}, "Invalid Google token response"},
      {"no answer within the time-out", {"", true}, "Google token exchange failed. Please try again."},
      {"a closed connection", {""}, "Google token exchange failed. Please try again."},
      {"a body that breaks off",
       {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"id_token\":\"abc\"}"},
       "Google token exchange failed. Please try again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new endpoint for each row keeps the request count below to that row.
    TokenEndpointStandIn endpoint([&](const ReceivedRequest&) { return c.answer; });
    EXPECT_EQ(outcome_of(exchange_code_for_id_token(request_to(endpoint.url()))), c.outcome);
    // The redirect row points back to this same endpoint, so following it would show up here as a
    // second request.
    EXPECT_EQ(endpoint.requests().size(), 1u) << "one request, no retry, no redirect followed";
  }
}

TEST(TokenExchange, NoEndpointMeansNoResponse) {
  std::string url;
  {
    // Living only in this block, the endpoint lends a real loopback port and has given it up
    // before the exchange runs. The address is copied to the outer string first.
    TokenEndpointStandIn gone([](const ReceivedRequest&) { return ScriptedAnswer{}; });
    url = gone.url();
  }
  EXPECT_EQ(outcome_of(exchange_code_for_id_token(request_to(url))), "Google token exchange failed. Please try again.");
}

}  // namespace
}  // namespace tervalon::native_auth::desktop_google
