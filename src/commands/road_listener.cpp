#include "src/commands/road_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <utility>

#include "platform/files/os_error.hpp"
#include "platform/files/unique_fd.hpp"

namespace tervalon {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Accepts per wake of the listener, so that a flood of connections leaves
// libsoup turns to read the requests of those already accepted.
constexpr int kAcceptsPerWake = 16;
// How long the listener waits after closing a connection to make room, for
// libsoup to let go of its descriptor, and after an accept failed otherwise.
constexpr milliseconds kRoomWait{20};
constexpr milliseconds kRetryWait{100};
// Descriptors that unproven connections leave free once they have run the
// process out: the page's next connections and their reads, the store and an
// import take them. And the fewest unproven connections let in even then: as
// many as WebKit opens to the road at once, and more.
constexpr std::size_t kHeadroom = 16;
constexpr std::size_t kFewestUnproven = 16;

struct ConnectionUnref {
  void operator()(GSocketConnection* connection) const { g_object_unref(connection); }
};
struct AddressUnref {
  void operator()(GSocketAddress* address) const { g_object_unref(address); }
};
struct SourceDrop {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};
using ConnectionPtr = std::unique_ptr<GSocketConnection, ConnectionUnref>;
using AddressPtr = std::unique_ptr<GSocketAddress, AddressUnref>;
using SourcePtr = std::unique_ptr<GSource, SourceDrop>;

files::UniqueFd open_reserve() { return files::UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }

std::size_t default_max_unproven() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 256;
  return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur / 8), 16, 256);
}

bool out_of_descriptors(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

}  // namespace

std::string peer_name(GSocketAddress* address) {
  if (address == nullptr || !G_IS_INET_SOCKET_ADDRESS(address)) return {};
  auto* inet = G_INET_SOCKET_ADDRESS(address);
  char* host = g_inet_address_to_string(g_inet_socket_address_get_address(inet));
  std::string name = std::string(host) + ":" + std::to_string(g_inet_socket_address_get_port(inet));
  g_free(host);
  return name;
}

struct RoadListener::State {
  struct Connection {
    ConnectionPtr stream;
    std::string peer;
    Clock::time_point deadline;
    bool proven = false;
  };

  GMainContext* context = nullptr;
  Options options;
  Accept accept;
  files::UniqueFd socket;
  int port = 0;
  files::UniqueFd reserve;
  SourcePtr watch;  // the listening socket, while it is watched
  SourcePtr wait;   // a later watch, while it is not
  SourcePtr timer;  // the next unproven connection's deadline
  std::list<Connection> connections;  // in the order accepted
  // The most unproven connections held at once: options.max_unproven, or
  // fewer for a while after they ran the process out of descriptors.
  std::size_t max_unproven = 0;
  Clock::time_point ran_out{};

  ~State() {
    watch.reset();
    wait.reset();
    timer.reset();
  }

  void arm() {
    watch.reset(g_unix_fd_source_new(socket.get(), G_IO_IN));
    g_source_set_callback(
        watch.get(),
        G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer data) -> gboolean {
          return static_cast<State*>(data)->on_ready();
        }),
        this, nullptr);
    g_source_attach(watch.get(), context);
  }

  // Stops watching the listening socket for `delay`; called from the watch's
  // own callback, which then returns G_SOURCE_REMOVE.
  gboolean pause(milliseconds delay) {
    watch.reset();
    wait.reset(g_timeout_source_new(static_cast<guint>(delay.count())));
    g_source_set_callback(
        wait.get(),
        +[](gpointer data) -> gboolean {
          auto& state = *static_cast<State*>(data);
          if (!state.reserve) state.reserve = open_reserve();
          state.wait.reset();
          state.arm();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(wait.get(), context);
    return G_SOURCE_REMOVE;
  }

  gboolean on_ready() {
    for (int i = 0; i < kAcceptsPerWake; ++i) {
      const int fd = ::accept4(socket.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      // A connection let in at the cost of an older one ends the wake: the
      // older one's descriptor comes back only on libsoup's next turn, and
      // more accepts before it would take the room the cap keeps.
      if (fd >= 0) {
        if (adopt(fd)) break;
        continue;
      }
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      if (out_of_descriptors(errno)) return make_room();
      g_warning("The book road could not accept a connection: %s", files::os_error_text(errno).c_str());
      return pause(kRetryWait);
    }
    return G_SOURCE_CONTINUE;
  }

  gboolean make_room() {
    sweep();
    // The unproven connections took the last descriptors: from now on they
    // are held to fewer than they were, by kHeadroom, so that a flood that
    // goes on leaves the page's reads room rather than one descriptor freed
    // at a time for whichever connection comes next.
    if (const std::size_t unproven = count_unproven(); unproven > 0) {
      max_unproven = std::max(kFewestUnproven, unproven > kHeadroom ? unproven - kHeadroom : 0);
      ran_out = Clock::now();
      do shed(oldest_unproven());
      while (count_unproven() > max_unproven);
      return pause(kRoomWait);
    }
    // None of the road's own to give back: the newcomers are accepted on the
    // reserve and closed at once rather than left waiting for an answer.
    reserve.reset();
    for (int fd; (fd = ::accept4(socket.get(), nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) ::close(fd);
    reserve = open_reserve();
    return reserve ? G_SOURCE_CONTINUE : pause(kRetryWait);
  }

  // True when an older connection was shed to let this one in.
  bool adopt(int fd) {
    GSocket* raw = g_socket_new_from_fd(fd, nullptr);
    if (raw == nullptr) {
      ::close(fd);
      return false;
    }
    ConnectionPtr stream(g_socket_connection_factory_create_connection(raw));
    AddressPtr local(g_socket_get_local_address(raw, nullptr));
    AddressPtr peer(g_socket_get_remote_address(raw, nullptr));
    g_object_unref(raw);
    if (!local || !peer) {
      g_io_stream_close(G_IO_STREAM(stream.get()), nullptr, nullptr);
      return false;
    }
    sweep();
    // Descriptors that ran out a while ago have had time to come back.
    if (Clock::now() - ran_out > options.proof_time) max_unproven = options.max_unproven;
    GSocketConnection* held = stream.get();
    connections.push_back({std::move(stream), peer_name(peer.get()), Clock::now() + options.proof_time, false});
    const auto added = std::prev(connections.end());
    bool shed_one = false;
    for (std::size_t unproven = count_unproven(); unproven > max_unproven; --unproven) {
      shed(oldest_unproven());
      shed_one = true;
    }
    if (!accept(held, local.get(), peer.get())) {
      g_io_stream_close(G_IO_STREAM(held), nullptr, nullptr);
      connections.erase(added);
      return shed_one;
    }
    watch_deadline();
    return shed_one;
  }

  // Forgets the connections libsoup has closed: itself, or through the
  // stream it hands over for a request refused unread.
  void sweep() {
    std::erase_if(connections, [](const Connection& c) {
      return g_io_stream_is_closed(G_IO_STREAM(c.stream.get())) ||
             g_socket_is_closed(g_socket_connection_get_socket(c.stream.get()));
    });
  }

  std::list<Connection>::iterator oldest_unproven() {
    return std::find_if(connections.begin(), connections.end(), [](const Connection& c) { return !c.proven; });
  }

  std::size_t count_unproven() const {
    return static_cast<std::size_t>(
        std::count_if(connections.begin(), connections.end(), [](const Connection& c) { return !c.proven; }));
  }

  // Ends the connection under libsoup's feet: its read or write fails, and
  // libsoup closes it and lets go of its descriptor on its next turn. Closing
  // the descriptor here instead could hand its number to a newcomer while
  // libsoup still watches it.
  void shed(std::list<Connection>::iterator connection) {
    g_socket_shutdown(g_socket_connection_get_socket(connection->stream.get()), TRUE, TRUE, nullptr);
    connections.erase(connection);
  }

  void watch_deadline() {
    if (timer) return;
    const auto next = oldest_unproven();
    if (next == connections.end()) return;
    const auto left = std::chrono::ceil<milliseconds>(next->deadline - Clock::now());
    timer.reset(g_timeout_source_new(static_cast<guint>(std::max<milliseconds::rep>(left.count(), 1))));
    g_source_set_callback(
        timer.get(),
        +[](gpointer data) -> gboolean {
          auto& state = *static_cast<State*>(data);
          state.timer.reset();
          state.close_late();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(timer.get(), context);
  }

  void close_late() {
    sweep();
    const auto now = Clock::now();
    for (auto it = connections.begin(); it != connections.end();) {
      const auto next = std::next(it);
      if (!it->proven && it->deadline <= now) shed(it);
      it = next;
    }
    watch_deadline();
  }

  std::list<Connection>::iterator find(GSocketAddress* peer) {
    const std::string name = peer_name(peer);
    return std::find_if(connections.begin(), connections.end(),
                        [&](const Connection& c) { return c.peer == name; });
  }
};

RoadListener::RoadListener(std::unique_ptr<State> state) : state_(std::move(state)) {}
RoadListener::~RoadListener() = default;

int RoadListener::port() const { return state_->port; }
std::size_t RoadListener::max_unproven() const { return state_->options.max_unproven; }

void RoadListener::prove(GSocketAddress* peer) {
  if (auto it = state_->find(peer); it != state_->connections.end()) it->proven = true;
}

void RoadListener::close(GSocketAddress* peer) {
  if (auto it = state_->find(peer); it != state_->connections.end()) state_->shed(it);
}

Result<std::unique_ptr<RoadListener>> RoadListener::start(GMainContext* context, Options options, Accept accept) {
  auto state = std::make_unique<State>();
  state->context = context;
  state->options = options;
  if (state->options.max_unproven == 0) state->options.max_unproven = default_max_unproven();
  state->max_unproven = state->options.max_unproven;
  state->accept = std::move(accept);
  state->socket.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!state->socket) return fail("The book road could not open a socket: " + files::os_error_text(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(state->socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(state->socket.get(), SOMAXCONN) != 0 ||
      ::getsockname(state->socket.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return fail("The book road could not listen: " + files::os_error_text(errno));
  }
  state->port = ntohs(address.sin_port);
  state->reserve = open_reserve();
  state->arm();
  return std::unique_ptr<RoadListener>(new RoadListener(std::move(state)));
}

}  // namespace tervalon
