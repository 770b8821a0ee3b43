#pragma once
// The client's background thread: posts queued envelopes one at a time.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tervalon::crash {

class EnvelopeSender {
 public:
  EnvelopeSender(std::string url, std::string auth_header);
  // Abandons what is still queued, aborts the transfer in flight and joins the thread.
  ~EnvelopeSender();
  EnvelopeSender(const EnvelopeSender&) = delete;
  EnvelopeSender& operator=(const EnvelopeSender&) = delete;

  void post(std::string envelope);
  // True when nothing is queued or in flight before the time runs out.
  bool flush(std::chrono::milliseconds timeout);

 private:
  struct Transfer;
  void run();
  void send(const std::string& envelope);

  const std::string url_;
  const std::string auth_header_;
  std::unique_ptr<Transfer> transfer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  bool busy_ = false;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

}  // namespace tervalon::crash
