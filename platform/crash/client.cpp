/*
 * Runs the crash client's lifetime: `start` parses the DSN and creates the sender, `capture`
 * completes an event, lets the hook edit it and queues its envelope, and the destructor gives the
 * queue a last bounded flush. Without a sender, capturing does nothing and flushing reports
 * success at once.
 */
#include <curl/curl.h>

#include "platform/crash/crash.hpp"
#include "platform/crash/envelope.hpp"
#include "platform/crash/envelope_sender.hpp"
#include "platform/crash/event_fields.hpp"
#include "platform/crash/panic_capture.hpp"

namespace tervalon::crash {
namespace {

constexpr std::chrono::milliseconds close_timeout{2000};

// libcurl's process state, held while a client exists (its counts nest).
struct CurlLibrary {
  CurlLibrary() : ready(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {}
  ~CurlLibrary() {
    // libcurl's cleanup must pair with a successful init, so a failed one is not undone.
    if (ready) curl_global_cleanup();
  }
  CurlLibrary(const CurlLibrary&) = delete;
  CurlLibrary& operator=(const CurlLibrary&) = delete;
  const bool ready;
};

}  // namespace

struct Client::Impl {
  ClientOptions options;
  HostFacts host = HostFacts::collect();
  CurlLibrary curl;
  // Declared after `curl` so that it is destroyed first, while libcurl's global state still
  // exists.
  std::unique_ptr<EnvelopeSender> sender;  // none: the client sends nothing
};

Result<std::unique_ptr<Client>> Client::start(std::string_view dsn_text, ClientOptions options) {
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  if (!dsn_text.empty()) {
    auto dsn = parse_dsn(dsn_text);
    if (!dsn) return fail(std::string(dsn_error_prefix) + ": " + dsn.error());
    impl->sender = std::make_unique<EnvelopeSender>(dsn.value().envelope_url(), auth_header(dsn.value()));
  }
  return std::make_unique<Client>(Key{}, std::move(impl));
}

Client::Client(Key, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Client::~Client() {
  release_panic_capture(*this);
  if (impl_->sender) impl_->sender->flush(close_timeout);
}

void Client::capture(Event event) {
  if (!impl_->sender) return;
  try {
    const auto now = std::chrono::system_clock::now();
    // The fields are filled before the hook runs, so the hook can see and scrub them too; one
    // clock reading serves both the event and the envelope.
    fill_event_fields(event, impl_->options, impl_->host, now);
    if (impl_->options.before_send) event = impl_->options.before_send(std::move(event));
    if (!event.is_object()) return;
    impl_->sender->post(event_envelope(event, rfc3339(now)));
  } catch (const std::exception&) {
    // An event that the hook could not finish is dropped rather than sent half-scrubbed.
  }
}

bool Client::flush(std::chrono::milliseconds timeout) {
  return impl_->sender ? impl_->sender->flush(timeout) : true;
}

}  // namespace tervalon::crash
