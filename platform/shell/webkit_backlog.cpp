#include "platform/shell/webkit_backlog.hpp"

#include <dlfcn.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace tervalon::shell {
namespace {

using SendMsg = ssize_t (*)(int, const msghdr*, int);

SendMsg real_sendmsg() {
  static const SendMsg real = reinterpret_cast<SendMsg>(dlsym(RTLD_NEXT, "sendmsg"));
  return real;
}

using Clock = std::chrono::steady_clock;

// Per descriptor: since when its last send would have blocked (0: it did not).
constexpr int kTracked = 4096;
std::array<std::atomic<Clock::rep>, kTracked> waiting_since{};
std::atomic<int> sockets_waiting{0};

bool is_local_socket(int fd) {
  int domain = 0;
  socklen_t size = sizeof(domain);
  return getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) == 0 && domain == AF_UNIX;
}

void note_send(int fd, bool would_block) {
  if (fd < 0 || fd >= kTracked) return;
  auto& since = waiting_since[static_cast<std::size_t>(fd)];
  if (would_block) {
    Clock::rep expected = 0;
    if (since.compare_exchange_strong(expected, Clock::now().time_since_epoch().count())) ++sockets_waiting;
  } else if (since.exchange(0) != 0) {
    --sockets_waiting;
  }
}

}  // namespace

bool webkit_messages_waiting(std::chrono::milliseconds stale) {
  if (sockets_waiting.load() <= 0) return false;
  const Clock::rep oldest = (Clock::now() - stale).time_since_epoch().count();
  for (auto& since : waiting_since) {
    const Clock::rep at = since.load();
    if (at != 0 && at > oldest) return true;
  }
  return false;
}

}  // namespace tervalon::shell

// Takes the place of the C library's sendmsg for the whole process: every call
// passes through unchanged, and WebKit's sends between its processes (local
// sockets) are noted.
extern "C" ssize_t sendmsg(int fd, const msghdr* message, int flags) {
  using namespace tervalon::shell;
  const SendMsg real = real_sendmsg();
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  const ssize_t sent = real(fd, message, flags);
  const int error = errno;
  const bool would_block = sent < 0 && (error == EAGAIN || error == EWOULDBLOCK);
  const bool tracked = fd >= 0 && fd < kTracked;
  if (tracked && (would_block || waiting_since[static_cast<std::size_t>(fd)].load() != 0) && is_local_socket(fd)) {
    note_send(fd, would_block);
  }
  errno = error;
  return sent;
}
