/*
 * Wraps the system's socket calls so that callers see results, a status or a bool instead of raw
 * return codes. A listener is bound first, then asked for its port, and has to be made
 * non-blocking before connections are accepted in a loop, or an empty queue would block the
 * thread.
 */
#include "native-auth/desktop-google/loopback_socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>

namespace tervalon::native_auth::desktop_google {

Result<UniqueFd> bind_loopback_listener() {
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return fail("bind");
  if (::listen(listener.get(), SOMAXCONN) != 0) return fail("listen");
  return listener;
}

Result<std::uint16_t> listener_port(int listener) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  // The listener was bound with port 0, so the real port can only be read back from the system.
  if (::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0 || address.sin_family != AF_INET) {
    return fail("getsockname");
  }
  return static_cast<std::uint16_t>(ntohs(address.sin_port));
}

Result<void> set_nonblocking(int fd, bool nonblocking) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return fail("fcntl");
  const int wanted = nonblocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  // F_SETFL replaces all the status flags it can change, so the new set is built from the current
  // one; nothing is written when the flag already stands as wanted.
  if (wanted != flags && ::fcntl(fd, F_SETFL, wanted) != 0) return fail("fcntl");
  return {};
}

bool is_transient_accept_error(int error) {
  switch (error) {
    case EINTR:
    case ECONNABORTED:
    // Linux hands network errors that are already pending on the new
    // connection to accept(); accept(2) asks for them to be retried.
    case ENETDOWN:
    case EPROTO:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
      return true;
    default:
      return false;
  }
}

Accepted accept_connection(int listener) {
  Accepted accepted;
  socklen_t size = sizeof accepted.peer;
  // Both flags are set in the accept itself: on Linux the connection does not inherit them from
  // the listener, and setting close-on-exec later would leave a moment in which another thread
  // could start a process that keeps the descriptor.
  const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&accepted.peer), &size, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd >= 0) {
    accepted.status = AcceptStatus::connection;
    accepted.connection = UniqueFd(fd);
  } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
    accepted.status = AcceptStatus::none_waiting;
  } else {
    accepted.status = is_transient_accept_error(errno) ? AcceptStatus::retry : AcceptStatus::failed;
  }
  return accepted;
}

bool is_loopback_peer(const sockaddr_storage& peer) {
  if (peer.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
    // The address is brought to host order before the shift leaves its first octet: 0x7F000001 >>
    // 24 is 0x7F, which is 127.
    return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
  }
  if (peer.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
    return std::memcmp(&v6.sin6_addr, &in6addr_loopback, sizeof in6addr_loopback) == 0;
  }
  return false;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, a browser that has already closed its end would raise SIGPIPE, which
    // by default kills the process; with it the send just fails.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    // Drops what the system took: if 300 of 1000 bytes went out, the next round sends the other
    // 700.
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace tervalon::native_auth::desktop_google
