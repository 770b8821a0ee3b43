#pragma once
// The book road's listening socket and the connections it accepted, held here
// rather than by libsoup: libsoup's own listener stops for good at the first
// accept that fails for want of descriptors, and bounds neither how many
// connections may sit without a whole request nor for how long. Any local
// process can open connections to a loopback port; none of them may stop or
// slow the page's own reads.
//
// A connection is unproven until the road says it showed the run's key. The
// unproven ones are few (the oldest is closed when one more arrives) and
// short-lived (closed when they have not shown the key in time). When they
// run the process out of descriptors, the oldest are closed to make room and,
// for a while, fewer are held than were, so that some descriptors stay free
// for the page's connections and reads however long a flood goes on; when
// none is left to close, newcomers are accepted on a reserve descriptor and
// closed at once, so that the listener never stops and never spins, and
// serves again as soon as descriptors return.
#include <gio/gio.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/result.hpp"

namespace tervalon {

class RoadListener {
 public:
  struct Options {
    // The most unproven connections held at once; 0: an eighth of the
    // process's descriptor limit, within [16, 256].
    std::size_t max_unproven = 0;
    // How long a connection may take to show the key.
    std::chrono::milliseconds proof_time{10'000};
  };
  // Hands an accepted connection over; false when it could not be taken,
  // and the connection is closed.
  using Accept = std::function<bool(GSocketConnection* connection, GSocketAddress* local, GSocketAddress* peer)>;

  // Listens on 127.0.0.1 at a port the system picks, on `context`.
  static Result<std::unique_ptr<RoadListener>> start(GMainContext* context, Options options, Accept accept);
  ~RoadListener();
  RoadListener(const RoadListener&) = delete;
  RoadListener& operator=(const RoadListener&) = delete;

  int port() const;
  std::size_t max_unproven() const;
  // The connection from `peer` showed the key: it keeps no deadline and is
  // never closed to make room.
  void prove(GSocketAddress* peer);
  // Closes the connection from `peer` (the one that reads its answers the
  // slowest, when answers not yet sent are over their bound).
  void close(GSocketAddress* peer);

  struct State;

 private:
  explicit RoadListener(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// "127.0.0.1:54321": a connection's peer as the listener knows it.
std::string peer_name(GSocketAddress* address);

}  // namespace tervalon
