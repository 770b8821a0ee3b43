#pragma once
// A token endpoint on 127.0.0.1 for the tests: records each request (head and
// form body) and writes the raw answer that the test scripts for it, or
// keeps the connection open without a word.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/unique_fd.hpp"

namespace tervalon::desktop_google_testing {

struct ReceivedRequest {
  std::string request_line;                    // "POST /token HTTP/1.1"
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
};

struct ScriptedAnswer {
  std::string bytes;       // written as they are
  bool keep_open = false;  // then the connection stays open until the stand-in ends
};

class TokenEndpointStandIn {
 public:
  using Script = std::function<ScriptedAnswer(const ReceivedRequest&)>;
  explicit TokenEndpointStandIn(Script script);
  ~TokenEndpointStandIn();
  TokenEndpointStandIn(const TokenEndpointStandIn&) = delete;
  TokenEndpointStandIn& operator=(const TokenEndpointStandIn&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/token"; }
  std::vector<ReceivedRequest> requests();

 private:
  void serve();

  Script script_;
  files::UniqueFd listener_;
  files::UniqueFd stop_read_, stop_write_;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::vector<ReceivedRequest> requests_;
  std::vector<files::UniqueFd> held_;
  std::thread thread_;
};

// A JSON answer with the given status line ("200 OK").
std::string json_answer(const std::string& status, const std::string& body);

}  // namespace tervalon::desktop_google_testing
