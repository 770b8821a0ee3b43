/*
 * Runs a small HTTP server on a loopback port, on a thread of its own, that records each complete
 * request and answers with what the script returns for it. The constructor listens before it
 * starts the thread, so a client can connect as soon as it returns. Connections are served one
 * after another. Recorded requests are shared with the test under mutex_, and the destructor wakes
 * the thread through a pipe and joins it.
 */
#include "tests/desktop-google/token_endpoint_stand_in.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>
#include <string_view>

#include "tests/desktop-google/loopback_client.hpp"

namespace tervalon::desktop_google_testing {
namespace {

// Waits up to ten seconds for more bytes; false when none come.
bool receive_more(int fd, std::string& data) {
  pollfd ready{fd, POLLIN, 0};
  if (::poll(&ready, 1, 10000) <= 0) return false;
  char chunk[4096];
  const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
  if (got <= 0) return false;
  data.append(chunk, static_cast<std::size_t>(got));
  return true;
}

bool read_request(int fd, ReceivedRequest& request) {
  std::string data;
  std::size_t head_end;
  // Searching all the data each time finds a blank line that was split between two reads.
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    if (!receive_more(fd, data)) return false;
  }
  // Keeps the line break of the last header, so every line in the loop ends with one. The view
  // points into data, which may move when the body is read, so names and values are copied out.
  std::string_view head(data.data(), head_end + 2);
  request.request_line = std::string(head.substr(0, head.find("\r\n")));
  head.remove_prefix(request.request_line.size() + 2);
  while (!head.empty()) {
    const auto line = head.substr(0, head.find("\r\n"));
    head.remove_prefix(line.size() + 2);
    const auto colon = line.find(':');
    std::string name(line.substr(0, colon));
    // Header names are case-insensitive, so they are stored in lower case for lookup.
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto value = line.find_first_not_of(' ', colon + 1);
    request.headers[name] = value == std::string_view::npos ? std::string() : std::string(line.substr(value));
  }
  // A client that sends this header may hold back its body until the interim answer arrives.
  if (request.headers["expect"] == "100-continue") send_text(fd, "HTTP/1.1 100 Continue\r\n\r\n");
  const std::size_t length =
      std::stoul(request.headers.contains("content-length") ? request.headers["content-length"] : std::string("0"));
  // The first reads may already have brought part of the body; the 4 is the blank line.
  while (data.size() < head_end + 4 + length) {
    if (!receive_more(fd, data)) return false;
  }
  request.body = data.substr(head_end + 4, length);
  return true;
}

}  // namespace

std::string json_answer(const std::string& status, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

TokenEndpointStandIn::TokenEndpointStandIn(Script script) : script_(std::move(script)) {
  listener_ = files::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is left at zero, so the system picks a free one, and getsockname reads it back.
  socklen_t size = sizeof address;
  if (!listener_ || ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener_.get(), 16) != 0 ||
      ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("token endpoint stand-in: cannot listen");
  }
  port_ = ntohs(address.sin_port);
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC) != 0) throw std::runtime_error("token endpoint stand-in: no pipe");
  stop_read_ = files::UniqueFd(stop[0]);
  stop_write_ = files::UniqueFd(stop[1]);
  thread_ = std::thread([this] { serve(); });
}

TokenEndpointStandIn::~TokenEndpointStandIn() {
  (void)!::write(stop_write_.get(), "x", 1);
  thread_.join();
}

std::vector<ReceivedRequest> TokenEndpointStandIn::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

void TokenEndpointStandIn::serve() {
  for (;;) {
    pollfd watched[2] = {{listener_.get(), POLLIN, 0}, {stop_read_.get(), POLLIN, 0}};
    // Waits without a limit; the byte from the destructor makes the pipe readable and ends the
    // loop.
    if (::poll(watched, 2, -1) < 0 || watched[1].revents != 0) return;
    files::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) continue;
    ReceivedRequest request;
    if (!read_request(connection.get(), request)) continue;
    {
      std::lock_guard lock(mutex_);
      // Recorded before the answer goes out, so a client that has its answer finds the request in
      // requests().
      requests_.push_back(request);
    }
    const auto answer = script_(request);
    send_text(connection.get(), answer.bytes);
    // A held connection stays open after the answer; any other closes at the end of this round.
    if (answer.keep_open) held_.push_back(std::move(connection));
  }
}

}  // namespace tervalon::desktop_google_testing
