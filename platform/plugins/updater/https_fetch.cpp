/*
 * Fetches one https URL into memory and reports progress on the way. `https_get` sets up the
 * handle and blocks in `curl_easy_perform`, during which libcurl calls `write_body` on the same
 * thread; a `Transfer` on the stack carries state between the two. `on_start` comes before the
 * first `on_chunk`, and neither is called for an answer other than 2xx.
 */
#include "platform/plugins/updater/https_fetch.hpp"

#include <memory>

#include <curl/curl.h>

namespace tervalon::plugins::updater {
namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Transfer {
  CURL* handle = nullptr;
  const FetchOptions* options = nullptr;
  FetchedBody result;
  bool started = false;
  // Tells an abort made by `write_body` itself from a real transfer error.
  bool refused_status = false;

  bool successful_status() const { return result.status >= 200 && result.status < 300; }

  void start() {
    started = true;
    curl_off_t length = -1;
    // libcurl gives -1 when the answer announces no length, which becomes an empty optional; an
    // announced 0 stays 0.
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (options->on_start) {
      options->on_start(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt);
    }
  }
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (!transfer.started) {
    // The status is known once the first body bytes arrive, so it is checked before any are
    // stored.
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &transfer.result.status);
    if (!transfer.successful_status()) {
      transfer.refused_status = true;
      return CURL_WRITEFUNC_ERROR;
    }
    transfer.start();
  }
  transfer.result.body.insert(transfer.result.body.end(), data, data + length);
  if (transfer.options->on_chunk) transfer.options->on_chunk(length);
  // Any count other than the one received would make libcurl fail the transfer.
  return length;
}

std::string lower(std::string_view text) {
  std::string out(text);
  // Only ASCII letters change, whatever the locale.
  for (auto& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

}  // namespace

bool is_https_url(std::string_view url) { return lower(url.substr(0, 8)) == "https://" && url.size() > 8; }

Result<FetchedBody> https_get(const std::string& url, const FetchOptions& options) {
  if (!is_https_url(url)) return fail("only https URLs are allowed: " + url);
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return fail("the HTTP client could not start");

  // libcurl keeps plain pointers to this and to `error_text`, so both must live until the transfer
  // ends.
  Transfer transfer;
  transfer.handle = handle.get();
  transfer.options = &options;
  char error_text[CURL_ERROR_SIZE] = {};
  std::unique_ptr<curl_slist, HeaderListDeleter> headers;
  if (!options.accept.empty()) headers.reset(curl_slist_append(nullptr, ("Accept: " + options.accept).c_str()));

  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  // Keeps libcurl from using signals for timeouts, which would be unsuitable in a program with
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "tervalon-updater");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  if (options.timeout.count() > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  if (!options.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options.ca_file.c_str());

  const CURLcode code = curl_easy_perform(h);
  // Comes before the test of `code`, because the deliberate abort also shows up there as a write
  // error.
  if (transfer.refused_status) return std::move(transfer.result);
  if (code != CURLE_OK) {
    std::string message = curl_easy_strerror(code);
    if (error_text[0] != '\0') message += ": " + std::string(error_text);
    return fail(std::move(message));
  }
  // `write_body` never runs for an empty body, so the status is read here too.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &transfer.result.status);
  // An empty successful body still announces its start.
  if (!transfer.started && transfer.successful_status()) transfer.start();
  return std::move(transfer.result);
}

}  // namespace tervalon::plugins::updater
