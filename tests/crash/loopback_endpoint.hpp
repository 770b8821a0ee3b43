#pragma once
// A crash-report endpoint on 127.0.0.1 for the tests: records every request,
// and either answers 200 or keeps the connection open without a word.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/files/unique_fd.hpp"

namespace tervalon::crash::testing {

struct HttpRequest {
  std::string request_line;                    // "POST /api/42/envelope/ HTTP/1.1"
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
};

// The three parts of a one-event envelope.
struct EnvelopeParts {
  nlohmann::json header;
  nlohmann::json item_header;
  nlohmann::json event;
  std::string event_text;
};
EnvelopeParts read_envelope(const std::string& body);

// A sender that waited on a silent endpoint would hold for its whole 30 s
// send time-out. A bound well short of that still tells the two apart when a
// loaded machine stretches a prompt exit (start, two 2 s flushes) to seconds.
inline constexpr std::chrono::seconds kWellShortOfTheSendTimeOut{20};
// Long enough that a held exit is measured, not cut off by the kill.
inline constexpr std::chrono::seconds kProbeRunLimit{60};

class LoopbackEndpoint {
 public:
  enum class Mode { answer, silent };
  // on_request runs on the endpoint's thread after a request was read and
  // before it is answered.
  explicit LoopbackEndpoint(Mode mode, std::function<void(const HttpRequest&)> on_request = {});
  ~LoopbackEndpoint();
  LoopbackEndpoint(const LoopbackEndpoint&) = delete;
  LoopbackEndpoint& operator=(const LoopbackEndpoint&) = delete;

  int port() const { return port_; }
  std::string dsn(std::string_view key, std::string_view project) const;
  // The requests received so far, after waiting until there are `count` or the time ran out.
  std::vector<HttpRequest> wait_for(std::size_t count, std::chrono::milliseconds timeout);

 private:
  void serve();

  Mode mode_;
  std::function<void(const HttpRequest&)> on_request_;
  files::UniqueFd listener_;
  files::UniqueFd stop_read_, stop_write_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<HttpRequest> requests_;
  std::vector<files::UniqueFd> held_;  // silent mode: accepted connections that never get an answer
  std::thread thread_;
};

}  // namespace tervalon::crash::testing
