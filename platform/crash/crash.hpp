#pragma once
// A small client for the crash-report service's protocol, and the host's
// panic convention: report the scrubbed event, flush (at most 2 s), print the
// message to standard error, end the process with status 101.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/result.hpp"

namespace tervalon::crash {

using Event = nlohmann::json;  // the event payload as the protocol names it

struct Dsn {
  std::string scheme;      // http or https
  std::string public_key;
  std::string host;        // with port when given
  std::string path;        // prefix before the project id, may be empty
  std::string project_id;
  std::string envelope_url() const;  // <scheme>://<host><path>/api/<project>/envelope/
};

// Parses a DSN; the error is the reason text that follows "invalid value for DSN".
Result<Dsn> parse_dsn(std::string_view text);

// The client's refusal of a DSN reads "<dsn_error_prefix>: <reason>".
inline constexpr std::string_view dsn_error_prefix = "invalid value for DSN";

struct ClientOptions {
  std::string release;
  std::string environment;
  std::function<Event(Event)> before_send;  // runs on the capturing thread
};

class Client {
 public:
  // Starts the background sender. An empty DSN gives a client that sends
  // nothing. A DSN that does not parse is refused with the whole panic text,
  // "invalid value for DSN: <reason>" (the caller panics with it).
  static Result<std::unique_ptr<Client>> start(std::string_view dsn, ClientOptions options);
  // Waits at most 2 s for queued events, then stops the sender; a panic
  // capture installed with this client is removed first.
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Fills the event's common members, passes it through before_send and
  // queues it for the sender. A hook that throws, or returns no object, drops
  // the event: nothing half-scrubbed is sent.
  void capture(Event event);
  // Waits until every queued event was sent or the time ran out; true when
  // nothing is left.
  bool flush(std::chrono::milliseconds timeout);

 private:
  struct Impl;
  struct Key {
    explicit Key() = default;
  };

 public:
  Client(Key, std::unique_ptr<Impl> impl);  // only start() can name Key

 private:
  std::unique_ptr<Impl> impl_;
};

// Makes this client the one that panics on every thread are reported to, and
// routes std::terminate (an uncaught exception on any thread included) through
// `panic` with the exception's what() as the message.
void install_panic_capture(Client& client);

// Reports a panic with this message (when a client is installed: one fatal
// event with one exception of type "panic", the calling thread's stack trace
// and the thread's name under "threads", flushed for at most 2 s), then
// prints "thread '<name>' panicked: <message>" to standard error. Returns.
// The main thread is named "main".
void report_panic(std::string_view message);

// report_panic, then ends the process with status 101 at once: no static
// destructors run while other threads may still be working.
[[noreturn]] void panic(std::string_view message);

inline constexpr int panic_exit_status = 101;

}  // namespace tervalon::crash
