#pragma once
// The socket calls of the loopback callback listener. Every socket is
// close-on-exec, so the browser that a sign-in starts inherits none of them,
// and nothing written to the browser can raise SIGPIPE.
#include <sys/socket.h>

#include <cstdint>
#include <string_view>

#include "platform/files/unique_fd.hpp"
#include "platform/result.hpp"

namespace tervalon::native_auth::desktop_google {

using files::UniqueFd;

// A TCP listener on 127.0.0.1 at a port that the system chooses.
Result<UniqueFd> bind_loopback_listener();

// The port that the listener is bound to.
Result<std::uint16_t> listener_port(int listener);

Result<void> set_nonblocking(int fd, bool nonblocking);

enum class AcceptStatus {
  connection,    // `connection` and `peer` hold the accepted connection
  none_waiting,  // nothing in the queue (would block)
  retry,         // a transient failure that one connection caused, not the listener
  failed,        // the listener itself failed
};

struct Accepted {
  AcceptStatus status = AcceptStatus::failed;
  UniqueFd connection;
  sockaddr_storage peer{};
};

// One non-blocking accept on `listener` (itself non-blocking); the
// connection is non-blocking too, so no peer can hold the thread on a read.
Accepted accept_connection(int listener);

// The errors of accept(2) that belong to one pending connection or to an
// interrupted call: a local process must not end a sign-in by connecting and
// resetting at once. Others (EBADF, EINVAL, EMFILE...) fail the listener.
bool is_transient_accept_error(int error);

// 127.0.0.0/8, or exactly ::1 (an IPv4-mapped address does not count).
bool is_loopback_peer(const sockaddr_storage& peer);

// Sends all of `bytes`, repeating interrupted and partial sends; false at the
// first failed send (a send that takes nothing, or on a non-blocking socket
// one that would block, counts as failed).
bool send_all(int fd, std::string_view bytes);

}  // namespace tervalon::native_auth::desktop_google
