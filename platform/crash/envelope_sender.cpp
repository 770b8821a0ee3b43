/*
 * Queues envelopes in memory and posts them over HTTP from one background thread, so a caller of
 * post does not wait for the network. The run loop takes the oldest envelope, drives it through
 * libcurl and signals `changed_`, which also announces new work, shutdown and the idle state that
 * flush waits for. The mutex guards the queue and `busy_`; `stopping_` is atomic because send
 * reads it without the lock. Each envelope is tried once and its outcome is not reported.
 */
#include "platform/crash/envelope_sender.hpp"

#include <curl/curl.h>

#include "platform/crash/envelope.hpp"

namespace tervalon::crash {
namespace {

// A report that the service does not take in this time is dropped; flushing
// gives up much earlier, this only keeps a dead endpoint from holding the queue.
constexpr long send_timeout_seconds = 30;

struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct HeadersDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Returning a different count would make libcurl abort the transfer; with no callback it would
// write the answer to stdout.
size_t discard_body(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

// One multi handle for the sender's life, so that the destructor can wake a
// transfer that waits on a silent endpoint.
struct EnvelopeSender::Transfer {
  std::unique_ptr<CURLM, MultiDeleter> multi{curl_multi_init()};
};

EnvelopeSender::EnvelopeSender(std::string url, std::string auth_header)
    : url_(std::move(url)), auth_header_(std::move(auth_header)), transfer_(std::make_unique<Transfer>()) {
  thread_ = std::thread([this] { run(); });
}

EnvelopeSender::~EnvelopeSender() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so that run cannot test its condition, miss the change and then sleep
    // through the notification.
    stopping_ = true;
  }
  changed_.notify_all();
  if (transfer_->multi) curl_multi_wakeup(transfer_->multi.get());
  thread_.join();
}

void EnvelopeSender::post(std::string envelope) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(envelope));
  }
  changed_.notify_all();
}

bool EnvelopeSender::flush(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return queue_.empty() && !busy_; });
}

void EnvelopeSender::run() {
  for (;;) {
    std::string envelope;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      envelope = std::move(queue_.front());
      queue_.pop_front();
      // Set in the same locked step as the pop; otherwise flush could see an empty queue while
      // this envelope is still unsent.
      busy_ = true;
    }
    send(envelope);
    {
      std::lock_guard lock(mutex_);
      busy_ = false;
    }
    changed_.notify_all();
  }
}

void EnvelopeSender::send(const std::string& envelope) {
  CURLM* multi = transfer_->multi.get();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!multi || !easy) return;
  std::unique_ptr<curl_slist, HeadersDeleter> headers;
  for (const std::string& line : {"Content-Type: " + std::string(envelope_content_type),
                                  "X-Sentry-Auth: " + auth_header_, std::string("Expect:")}) {
    // Appending to a non-empty list returns the same head, so the old pointer is released before
    // reset, which would otherwise free the list just grown. On failure `headers` still owns the
    // old list.
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) return;
    (void)headers.release();
    headers.reset(grown);
  }
  curl_easy_setopt(easy.get(), CURLOPT_URL, url_.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_POST, 1L);
  // libcurl does not copy the body, so `envelope` must outlive the transfer.
  curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, envelope.data());
  curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envelope.size()));
  curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT, send_timeout_seconds);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, discard_body);
  if (curl_multi_add_handle(multi, easy.get()) != CURLM_OK) return;
  int running = 1;
  while (running && !stopping_) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    // Waits at most a second for socket activity; a wakeup sent just before the poll still ends it
    // at once.
    if (running) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  curl_multi_remove_handle(multi, easy.get());
}

}  // namespace tervalon::crash
