#include "platform/shell/web_process_start.hpp"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace tervalon::shell {
namespace {

using RecvMsg = ssize_t (*)(int, msghdr*, int);

RecvMsg real_recvmsg() {
  static const RecvMsg real = reinterpret_cast<RecvMsg>(dlsym(RTLD_NEXT, "recvmsg"));
  return real;
}

// An id above every kernel's pid_max: no process has it, so WebKit's later
// signals to it reach nothing.
constexpr pid_t kNoProcess = INT_MAX;

int socket_option(int fd, int option) {
  int value = 0;
  socklen_t size = sizeof(value);
  return getsockopt(fd, SOL_SOCKET, option, &value, &size) == 0 ? value : -1;
}

// WebKit's read of a starting process's id, and only that: one byte asked for
// with room for the sender's credentials (`control`, as it was asked for: the
// kernel sets the message's own length to what came), on a local
// sequenced-packet socket that passes them. GLib's credential read has the
// same message but a stream socket.
bool is_process_id_read(int fd, const msghdr* message, std::size_t control) {
  if (message == nullptr || message->msg_iovlen != 1 || message->msg_iov == nullptr ||
      message->msg_iov[0].iov_len != 1 || message->msg_control == nullptr || control < CMSG_SPACE(sizeof(ucred))) {
    return false;
  }
  return socket_option(fd, SO_DOMAIN) == AF_UNIX && socket_option(fd, SO_TYPE) == SOCK_SEQPACKET &&
         socket_option(fd, SO_PASSCRED) > 0;
}

// What the process would have sent: one byte and its credentials.
ssize_t answer_for_dead_process(msghdr* message, std::size_t control) {
  static_cast<char*>(message->msg_iov[0].iov_base)[0] = 0;
  std::memset(message->msg_control, 0, control);
  message->msg_controllen = control;
  cmsghdr* header = CMSG_FIRSTHDR(message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_CREDENTIALS;
  header->cmsg_len = CMSG_LEN(sizeof(ucred));
  const ucred credentials{kNoProcess, getuid(), getgid()};
  std::memcpy(CMSG_DATA(header), &credentials, sizeof(credentials));
  message->msg_controllen = CMSG_SPACE(sizeof(ucred));
  message->msg_flags = 0;
  return 1;
}

}  // namespace

void guard_web_process_start() { (void)real_recvmsg(); }

}  // namespace tervalon::shell

// Takes the place of the C library's recvmsg for the whole process (see the
// header for why); every call but WebKit's read above on a closed peer passes
// through unchanged.
extern "C" ssize_t recvmsg(int fd, msghdr* message, int flags) {
  using namespace tervalon::shell;
  const RecvMsg real = real_recvmsg();
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  const std::size_t control = message == nullptr ? 0 : message->msg_controllen;
  const ssize_t received = real(fd, message, flags);
  if (received == 0 && is_process_id_read(fd, message, control)) return answer_for_dead_process(message, control);
  return received;
}
