#pragma once
// The browser's side of the loopback callback in the tests: real TCP
// connections to 127.0.0.1 that send a request and read the whole answer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/unique_fd.hpp"

namespace tervalon::desktop_google_testing {

using files::UniqueFd;

// A connected socket, or an empty one when nothing listens on the port.
inline UniqueFd connect_loopback(std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
  return fd;
}

inline void send_text(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// Everything the peer sends until it closes; gives up after ten quiet seconds.
inline std::string read_to_end(int fd) {
  std::string text;
  char chunk[4096];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 10000) <= 0) return text;
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return text;
    text.append(chunk, static_cast<std::size_t>(got));
  }
}

// One request on a fresh connection and the whole answer to it.
inline std::string send_and_read(std::uint16_t port, std::string_view request) {
  auto fd = connect_loopback(port);
  if (!fd) return "<refused>";
  send_text(fd.get(), request);
  return read_to_end(fd.get());
}

// Closes with a reset instead of an orderly end.
inline void close_with_reset(UniqueFd fd) {
  linger abort_at_once{1, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_LINGER, &abort_at_once, sizeof abort_at_once);
  fd.reset();
}

}  // namespace tervalon::desktop_google_testing
