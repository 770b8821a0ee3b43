/*
 * Posts the authorization code as a form in one blocking libcurl transfer and pulls `id_token` out
 * of the JSON answer. Both callbacks share one `Exchange` on the caller's stack: the header
 * callback can stop the transfer, the body callback collects the text. The outcome is then judged
 * in order: refused status, failed transfer, unreadable JSON, missing token.
 */
#include "native-auth/desktop-google/token_exchange.hpp"

#include <curl/curl.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "native-auth/desktop-google/form_encoding.hpp"

namespace tervalon::native_auth::desktop_google {
namespace {

constexpr std::size_t kMaxIdTokenBytes = 20000;

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct Exchange {
  CURL* handle = nullptr;
  bool rejected = false;  // the head carried a status outside 2xx
  std::string body;
};

// At the end of each head: an interim 1xx answer goes on; a final status
// outside 2xx stops the transfer before a byte of its body is read.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  // libcurl hands over one header line per call, so a line of just CR LF marks the end of a head.
  // Status 100 or 200 goes on from here, 302 or 400 does not.
  if (length == 2 && data[0] == '\r' && data[1] == '\n') {
    long status = 0;
    curl_easy_getinfo(exchange.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300) {
      exchange.rejected = true;
      // Any count other than `length` makes libcurl abort the transfer with an error.
      return 0;
    }
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  exchange.body.append(data, size * count);
  return size * count;
}

}  // namespace

Result<std::string> exchange_code_for_id_token(const TokenRequest& request) {
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return fail("Google token exchange could not start");

  const std::string form = form_urlencode({
      {"client_id", request.client_id},
      {"client_secret", request.client_secret},
      {"code", request.code},
      {"code_verifier", request.code_verifier},
      {"redirect_uri", request.redirect_uri},
      {"grant_type", "authorization_code"},
  });
  Exchange exchange;
  exchange.handle = handle.get();
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, request.endpoint.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect answer is a refusal, never a second request carrying the secret.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its timeouts, which do not mix with a multi-threaded
  // process.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  // Posted fields go out as application/x-www-form-urlencoded.
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
  // libcurl does not copy these bytes: `form` has to live, unchanged, until the transfer is over.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, form.c_str());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);

  const CURLcode performed = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // `rejected` is tested first because the aborted transfer also leaves an error in `performed`,
  // which would otherwise give the "failed" sentence.
  if (exchange.rejected || (performed == CURLE_OK && (status < 200 || status > 299))) {
    return fail("Google token exchange was rejected. Please try again.");
  }
  if (performed != CURLE_OK) return fail("Google token exchange failed. Please try again.");

  const auto answer = nlohmann::json::parse(exchange.body, nullptr, /*allow_exceptions=*/false);
  if (answer.is_discarded()) return fail("Invalid Google token response");
  const auto token = answer.find("id_token");  // end() for anything but an object
  // The order matters: `get_ref` throws on a value that is not a string, so `is_string` has to
  // pass first. A token of 20000 bytes is accepted, 20001 is not.
  if (token == answer.end() || !token->is_string() || token->get_ref<const std::string&>().empty() ||
      token->get_ref<const std::string&>().size() > kMaxIdTokenBytes) {
    return fail("Google identity token is missing");
  }
  return token->get<std::string>();
}

}  // namespace tervalon::native_auth::desktop_google
