#include <gio/gio.h>
#include <gio/gunixconnection.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstring>

#include "platform/shell/web_process_start.hpp"

namespace tervalon::shell {
namespace {

struct SocketPair {
  explicit SocketPair(int type) { EXPECT_EQ(socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, fds.data()), 0); }
  ~SocketPair() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;
  void close_peer() {
    close(fds[1]);
    fds[1] = -1;
  }
  void pass_credentials() const {
    const int on = 1;
    ASSERT_EQ(setsockopt(fds[0], SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)), 0);
  }
  std::array<int, 2> fds{-1, -1};
};

struct ProcessIdRead {
  ssize_t received = -1;
  bool has_credentials = false;
  ucred credentials{};
};

// WebKit's read of a new process's id: one byte, room for the credentials.
ProcessIdRead read_process_id(int fd) {
  char byte = 1;
  iovec piece{&byte, 1};
  alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(ucred))> control{};
  msghdr message{};
  message.msg_iov = &piece;
  message.msg_iovlen = 1;
  message.msg_control = control.data();
  message.msg_controllen = control.size();
  ProcessIdRead read;
  read.received = recvmsg(fd, &message, 0);
  if (read.received > 0) {
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
      if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS) {
        read.has_credentials = true;
        std::memcpy(&read.credentials, CMSG_DATA(header), sizeof(ucred));
      }
    }
  }
  return read;
}

class WebProcessStartGuard : public ::testing::Test {
 protected:
  void SetUp() override { guard_web_process_start(); }
};

TEST_F(WebProcessStartGuard, WebKitsReadOfAProcessThatDiedGetsAnIdNoProcessHas) {
  SocketPair pair(SOCK_SEQPACKET);
  pair.pass_credentials();
  pair.close_peer();
  const ProcessIdRead read = read_process_id(pair.fds[0]);
  EXPECT_EQ(read.received, 1);
  ASSERT_TRUE(read.has_credentials);
  EXPECT_EQ(read.credentials.pid, INT_MAX);
  EXPECT_EQ(read.credentials.uid, getuid());
}

TEST_F(WebProcessStartGuard, WebKitsReadOfALiveProcessGetsItsRealId) {
  SocketPair pair(SOCK_SEQPACKET);
  pair.pass_credentials();
  const char byte = 7;
  ASSERT_EQ(send(pair.fds[1], &byte, 1, 0), 1);
  const ProcessIdRead read = read_process_id(pair.fds[0]);
  EXPECT_EQ(read.received, 1);
  ASSERT_TRUE(read.has_credentials);
  EXPECT_EQ(read.credentials.pid, getpid());
}

// Reads of the same message on a closed peer that are not WebKit's keep the
// C library's answer: nothing came.
TEST_F(WebProcessStartGuard, OtherReadsOnAClosedPeerFindNothing) {
  struct Case {
    const char* name;
    int type;
    bool passes_credentials;
  };
  for (const Case& shape : {Case{"stream socket", SOCK_STREAM, true},
                            Case{"sequenced packets without credentials", SOCK_SEQPACKET, false},
                            Case{"datagrams", SOCK_DGRAM, true}}) {
    SCOPED_TRACE(shape.name);
    SocketPair pair(shape.type);
    if (shape.passes_credentials) pair.pass_credentials();
    pair.close_peer();
    if (shape.type == SOCK_DGRAM) ASSERT_EQ(shutdown(pair.fds[0], SHUT_RD), 0);
    EXPECT_EQ(read_process_id(pair.fds[0]).received, 0);
  }
}

// GLib's exchange of credentials (as a D-Bus peer's) reads with the same
// message on a stream socket: a peer that closed is refused, never taken for
// an authenticated process.
TEST_F(WebProcessStartGuard, GLibsCredentialReadOnAClosedPeerIsRefused) {
  SocketPair pair(SOCK_STREAM);
  GError* error = nullptr;
  GSocket* socket = g_socket_new_from_fd(pair.fds[0], &error);
  ASSERT_NE(socket, nullptr) << (error ? error->message : "");
  pair.fds[0] = -1;  // the socket owns it now
  GSocketConnection* connection = g_socket_connection_factory_create_connection(socket);
  ASSERT_TRUE(G_IS_UNIX_CONNECTION(connection));
  pair.close_peer();
  GCredentials* credentials = g_unix_connection_receive_credentials(G_UNIX_CONNECTION(connection), nullptr, &error);
  EXPECT_EQ(credentials, nullptr);
  EXPECT_NE(error, nullptr);
  if (credentials != nullptr) g_object_unref(credentials);
  if (error != nullptr) g_error_free(error);
  g_object_unref(connection);
  g_object_unref(socket);
}

}  // namespace
}  // namespace tervalon::shell
