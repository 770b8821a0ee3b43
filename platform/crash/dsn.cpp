// DSN parsing with libcurl's URL API: <scheme>://<key>[:<secret>]@<host>[:<port>]/[<path>/]<project>
#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "platform/crash/crash.hpp"

namespace tervalon::crash {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

// The decoded part, or an empty text when the URL has none.
std::string url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* raw = nullptr;
  // A part that is absent, such as a port that was not written, is an error from libcurl and comes
  // back as empty text.
  if (curl_url_get(url, part, &raw, flags) != CURLUE_OK) return {};
  CurlText owned(raw);
  return owned ? std::string(owned.get()) : std::string();
}

// Empty text is refused explicitly, since `all_of` holds for an empty range.
bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string Dsn::envelope_url() const {
  // `path` starts with a slash or is empty: "/base" with project "42" ends in
  // "/base/api/42/envelope/", an empty one in "/api/42/envelope/".
  return scheme + "://" + host + path + "/api/" + project_id + "/envelope/";
}

Result<Dsn> parse_dsn(std::string_view text) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return fail("no valid url provided");
  // libcurl needs a null-terminated string, which a `string_view` does not promise.
  const std::string owned(text);
  // Unknown schemes are parsed so that the refusal can name the scheme as the reason.
  if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return fail("no valid url provided");
  }
  Dsn dsn;
  dsn.scheme = url_part(url.get(), CURLUPART_SCHEME);
  if (dsn.scheme != "http" && dsn.scheme != "https") return fail("no valid scheme");
  // The key is percent-decoded; a password after it is accepted but not read.
  dsn.public_key = url_part(url.get(), CURLUPART_USER, CURLU_URLDECODE);
  if (dsn.public_key.empty()) return fail("username is empty");
  dsn.host = url_part(url.get(), CURLUPART_HOST);
  if (dsn.host.empty()) return fail("no valid url provided");
  if (const std::string port = url_part(url.get(), CURLUPART_PORT); !port.empty()) dsn.host += ":" + port;

  const std::string path = url_part(url.get(), CURLUPART_PATH);
  // The project is what follows the last slash: "/base/42" gives path "/base" and project "42",
  // while "/42" gives an empty path. A trailing slash, as in "/42/", leaves no project and is
  // refused.
  const auto last_slash = path.rfind('/');
  if (last_slash == std::string::npos || last_slash + 1 == path.size()) return fail("empty path");
  dsn.path = path.substr(0, last_slash);
  dsn.project_id = path.substr(last_slash + 1);
  if (!all_digits(dsn.project_id)) return fail("invalid project id");
  return dsn;
}

}  // namespace tervalon::crash
