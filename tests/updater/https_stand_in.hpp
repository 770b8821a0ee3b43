#pragma once
// An update endpoint on https://127.0.0.1:<port> for the tests: answers each
// path from a table, under a certificate from a test authority whose PEM file
// the plugin is told to trust.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tervalon::updater_testing {

struct StandInAnswer {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  bool announce_length = true;          // false: the body ends when the connection closes
  std::chrono::milliseconds delay{0};   // before the answer's first byte
};

class HttpsStandIn {
 public:
  explicit HttpsStandIn(const std::filesystem::path& folder);
  ~HttpsStandIn();
  HttpsStandIn(const HttpsStandIn&) = delete;
  HttpsStandIn& operator=(const HttpsStandIn&) = delete;

  void answer(const std::string& path, StandInAnswer answer);
  std::string origin() const;                          // "https://127.0.0.1:<port>"
  const std::string& authority_file() const { return authority_file_; }
  std::vector<std::string> requested_paths() const;

 private:
  void accept_loop();
  void serve(int fd);
  bool wait_or_stop(std::chrono::milliseconds delay);

  struct Tls;
  std::unique_ptr<Tls> tls_;
  std::string authority_file_;
  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stop_ = false;
  std::map<std::string, StandInAnswer> answers_;
  std::vector<std::string> requested_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace tervalon::updater_testing
