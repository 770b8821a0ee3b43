/*
 * Runs a small HTTP server on a thread of its own, one connection at a time. The constructor opens
 * the listener and the stop pipe and then starts serve(), which reads a request, runs the hook,
 * records the request under mutex_, wakes wait_for() and then answers or holds the connection. The
 * destructor ends that loop through the pipe. read_envelope() stands apart and takes a recorded
 * body to pieces.
 */
#include "tests/crash/loopback_endpoint.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace tervalon::crash::testing {
namespace {

std::string lower(std::string text) {
  // tolower() is undefined for negative values other than EOF, and char may be signed, hence the
  // unsigned char.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool read_request(int fd, HttpRequest& request) {
  std::string data;
  std::size_t header_end = std::string::npos;
  std::size_t content_length = 0;
  char buffer[4096];
  for (;;) {
    if (header_end == std::string::npos) {
      // Searched from the start after each recv() until found, so an empty line split over two
      // reads is not missed.
      header_end = data.find("\r\n\r\n");
      if (header_end != std::string::npos) {
        std::size_t line_start = data.find("\r\n") + 2;
        request.request_line = data.substr(0, line_start - 2);
        // For the last header line_end equals header_end, so line_start moves to header_end + 2
        // and the loop stops. A request without headers starts at that position and skips the
        // loop.
        while (line_start < header_end) {
          std::size_t line_end = data.find("\r\n", line_start);
          const std::string line = data.substr(line_start, line_end - line_start);
          if (auto colon = line.find(':'); colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            request.headers[lower(line.substr(0, colon))] = value;
          }
          line_start = line_end + 2;
        }
        if (auto length = request.headers.find("content-length"); length != request.headers.end()) {
          content_length = std::stoul(length->second);
        }
      }
    }
    // With the empty line found at 100 and a Content-Length of 20, the request is complete at 124
    // bytes and the body starts at 104. Without that header the body counts as empty.
    if (header_end != std::string::npos && data.size() >= header_end + 4 + content_length) {
      request.body = data.substr(header_end + 4, content_length);
      return true;
    }
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 10000) <= 0) return false;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    data.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

EnvelopeParts read_envelope(const std::string& body) {
  EnvelopeParts parts;
  const auto first = body.find('\n');
  // Without a first newline, npos + 1 wraps to 0 and this search finds nothing either, so the
  // check below covers both cases.
  const auto second = body.find('\n', first + 1);
  if (first == std::string::npos || second == std::string::npos) throw std::runtime_error("short envelope");
  parts.header = nlohmann::json::parse(body.substr(0, first));
  parts.item_header = nlohmann::json::parse(body.substr(first + 1, second - first - 1));
  parts.event_text = body.substr(second + 1, parts.item_header.at("length").get<std::size_t>());
  parts.event = nlohmann::json::parse(parts.event_text);
  return parts;
}

LoopbackEndpoint::LoopbackEndpoint(Mode mode, std::function<void(const HttpRequest&)> on_request)
    : mode_(mode), on_request_(std::move(on_request)) {
  listener_ = files::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // The port stays 0, so the kernel picks a free one; getsockname() below tells which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener_.get() < 0 || ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener_.get(), 8) != 0 ||
      ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("loopback endpoint: cannot listen");
  }
  port_ = ntohs(address.sin_port);
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC) != 0) throw std::runtime_error("loopback endpoint: no pipe");
  stop_read_ = files::UniqueFd(stop[0]);
  stop_write_ = files::UniqueFd(stop[1]);
  thread_ = std::thread([this] { serve(); });
}

// The byte is never read, so the pipe stays readable and serve() sees it at its next poll() even
// if it was busy with a request. The join has to come before the members that the thread uses are
// destroyed.
LoopbackEndpoint::~LoopbackEndpoint() {
  (void)!::write(stop_write_.get(), "x", 1);
  thread_.join();
}

std::string LoopbackEndpoint::dsn(std::string_view key, std::string_view project) const {
  return "http://" + std::string(key) + "@127.0.0.1:" + std::to_string(port_) + "/" + std::string(project);
}

std::vector<HttpRequest> LoopbackEndpoint::wait_for(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
  return requests_;
}

void LoopbackEndpoint::serve() {
  for (;;) {
    pollfd watched[2] = {{listener_.get(), POLLIN, 0}, {stop_read_.get(), POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0) return;
    if (watched[1].revents != 0) return;
    files::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (connection.get() < 0) continue;
    HttpRequest request;
    if (!read_request(connection.get(), request)) continue;
    if (on_request_) on_request_(request);
    {
      // Recorded before the answer goes out: once a client has its 200, wait_for() finds the
      // request even with a timeout of 0, and the hook has finished.
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      // Moved out of the loop's local variable, so that the connection outlives this pass.
      if (mode_ == Mode::silent) held_.push_back(std::move(connection));
    }
    arrived_.notify_all();
    if (mode_ == Mode::answer) {
      // Content-Length 2 is the "{}" at the end; the send leaves out the literal's closing NUL.
      // MSG_NOSIGNAL keeps a client that has already gone from raising SIGPIPE in the test
      // process.
      static constexpr char answer[] =
          "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
      (void)!::send(connection.get(), answer, sizeof answer - 1, MSG_NOSIGNAL);
    }
  }
}

}  // namespace tervalon::crash::testing
