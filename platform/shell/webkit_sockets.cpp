#include "platform/shell/webkit_sockets.hpp"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdlib>
#include <memory>

namespace tervalon::shell {
namespace {

int socket_option(int fd, int option) {
  int value = 0;
  socklen_t size = sizeof(value);
  return getsockopt(fd, SOL_SOCKET, option, &value, &size) == 0 ? value : -1;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

std::vector<int> webkit_sockets() {
  std::vector<int> found;
  std::unique_ptr<DIR, DirCloser> dir(opendir("/proc/self/fd"));
  if (!dir) return found;
  const int own = dirfd(dir.get());
  while (const dirent* entry = readdir(dir.get())) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd == own) continue;
    if (socket_option(fd, SO_DOMAIN) == AF_UNIX && socket_option(fd, SO_TYPE) == SOCK_SEQPACKET) found.push_back(fd);
  }
  return found;
}

std::vector<int> full_sockets(const std::vector<int>& sockets) {
  std::vector<pollfd> polled;
  polled.reserve(sockets.size());
  for (int fd : sockets) polled.push_back({fd, POLLOUT, 0});
  std::vector<int> full;
  if (polled.empty() || poll(polled.data(), polled.size(), 0) < 0) return full;
  for (const pollfd& one : polled) {
    if ((one.revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL)) == 0) full.push_back(one.fd);
  }
  return full;
}

}  // namespace tervalon::shell
