/*
 * One background thread takes connections in turn: it counts each, reads once, answers and closes.
 * The constructor binds and listens before starting that thread, so origin() can be used as soon
 * as the object exists. The count is atomic and the request lines are guarded by a mutex, because
 * tests read them while the thread runs.
 */
#pragma once
// A server on a loopback port that stands for somewhere outside the app: it
// counts every connection made to it, records the request line of each, and
// answers an empty page. A connection without a request (a preconnect) counts.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tervalon::test_support {

class LoopbackServer {
 public:
  LoopbackServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 16);
    // The port was left at 0, so the system chose a free one; getsockname reads it back.
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started in the body, when the members declared after thread_, such as mutex_, already exist.
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    // The flag is set first, so that when shutdown wakes the blocked accept4 the loop sees it and
    // ends, letting join return.
    stopping_ = true;
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_; }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stopping_) {
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      ++connections_;
      char buffer[2048];
      const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
      // A peer that closes without sending gives 0: it has been counted but adds no request line.
      if (got > 0) {
        std::string text(buffer, static_cast<std::size_t>(got));
        std::lock_guard lock(mutex_);
        requests_.push_back(text.substr(0, text.find("\r\n")));
      }
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE and could end
      // the whole test process.
      send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
      close(connection);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace tervalon::test_support
