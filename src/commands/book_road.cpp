#include "src/commands/book_road.hpp"

#include <libsoup/soup.h>
#include <sys/stat.h>

#include <algorithm>
#include <list>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/shell/ipc_protocol.hpp"
#include "src/commands/book_range_request.hpp"
#include "src/commands/book_read_queue.hpp"

namespace tervalon {

struct BookRoad::State {
  const shell::FileScope* scope = nullptr;
  std::filesystem::path app_data;
  Options options;
  BookReadQueue* queue = nullptr;
  ReadRanges read;
  SoupServer* server = nullptr;
  std::unique_ptr<RoadListener> listener;
  GMainContext* context = nullptr;
  std::string origin;
  std::string host;      // "127.0.0.1:<port>"
  std::string key_path;  // "/<key>"
  // Answers read or being read and not yet sent, oldest first.
  struct Unsent {
    SoupServerMessage* msg;
    std::uint64_t bytes;
    bool closed;  // its connection closed for reading too slowly
  };
  std::list<Unsent> unsent;
  std::uint64_t unsent_bytes = 0;
};

namespace {

using Json = nlohmann::json;

// Every answer, refusals included, names the page's origin alone: no other
// page may read it.
//
// And every answer ends its connection. The page's calls are POSTs, for
// which WebKit's network process opens a new connection each time and closes
// the old one later, unused; libsoup (3.2) never notices a peer that closes a
// connection kept for a next request, and so held each such connection's
// descriptor for the rest of the run: thousands after a few large books.
void allow_page(SoupServerMessage* msg, const BookRoad::State& state) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(headers, "Connection", "close");
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", state.options.page_origin.c_str());
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  soup_message_headers_replace(headers, "Vary", "Origin");
}

void refuse(SoupServerMessage* msg, const BookRoad::State& state, guint status, const std::string& reason) {
  allow_page(msg, state);
  soup_server_message_set_status(msg, status, nullptr);
  soup_server_message_set_response(msg, "text/plain; charset=utf-8", SOUP_MEMORY_COPY, reason.data(), reason.size());
}

// What can be judged from the request line and headers: who asks, with what
// key, and how much it sends. Empty when none of it refuses the request.
struct Refusal {
  guint status = 0;
  std::string reason;
};

Refusal judge_headers(SoupServerMessage* msg, const BookRoad::State& state) {
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
  // Two Origin headers come back joined, and so are refused.
  const char* origin = soup_message_headers_get_list(headers, "Origin");
  if (origin == nullptr || state.options.page_origin != origin) {
    return {SOUP_STATUS_FORBIDDEN, "Book bytes are answered to the app's page only"};
  }
  const char* host = soup_message_headers_get_list(headers, "Host");
  if (host == nullptr || state.host != host) {
    return {SOUP_STATUS_FORBIDDEN, "Book bytes are answered at the road's own address only"};
  }
  const char* path = g_uri_get_path(soup_server_message_get_uri(msg));
  if (path == nullptr || !shell::keys_equal(path, state.key_path)) {
    return {SOUP_STATUS_FORBIDDEN, "Book bytes are answered with this run's key only"};
  }
  if (std::string_view(soup_server_message_get_method(msg)) != "POST") {
    return {SOUP_STATUS_METHOD_NOT_ALLOWED, "Book bytes are asked for by POST"};
  }
  if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH ||
      static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers)) > kMaxBookRoadBody) {
    return {SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE, "A call may ask for at most 4096 ranges of a book file"};
  }
  return {};
}

// Answers a request refused at its headers and closes its connection, so
// that its body, whatever it declares, is never read.
void refuse_unread(SoupServerMessage* msg, const BookRoad::State& state, const Refusal& refusal) {
  GIOStream* stream = soup_server_message_steal_connection(msg);
  if (stream == nullptr) return;
  const std::string answer = "HTTP/1.1 " + std::to_string(refusal.status) + " " +
                             soup_status_get_phrase(refusal.status) +
                             "\r\nAccess-Control-Allow-Origin: " + state.options.page_origin +
                             "\r\nCache-Control: no-store\r\nVary: Origin\r\nConnection: close"
                             "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                             std::to_string(refusal.reason.size()) + "\r\n\r\n" + refusal.reason;
  g_output_stream_write_all(g_io_stream_get_output_stream(stream), answer.data(), answer.size(), nullptr, nullptr,
                            nullptr);
  g_io_stream_close(stream, nullptr, nullptr);
  g_object_unref(stream);
}

Result<BookRangeRequest> parse_body(std::string_view body) {
  const Json value = Json::parse(body, nullptr, false);
  if (value.is_discarded()) return fail("The call is not JSON");
  return parse_book_range_request(value, book_range_command(value));
}

void answer_bytes(SoupServerMessage* msg, const BookRoad::State& state, std::vector<std::uint8_t> bytes) {
  allow_page(msg, state);
  // The bytes go to libsoup without a copy; it frees them through the GBytes.
  auto held = std::make_unique<std::vector<std::uint8_t>>(std::move(bytes));
  GBytes* body = g_bytes_new_with_free_func(
      held->data(), held->size(),
      +[](gpointer data) { std::unique_ptr<std::vector<std::uint8_t>>(static_cast<std::vector<std::uint8_t>*>(data)); },
      held.get());
  held.release();
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  soup_message_headers_set_content_type(soup_server_message_get_response_headers(msg), "application/octet-stream",
                                        nullptr);
  // A read at the file's end has no bytes, and libsoup takes no empty piece.
  if (g_bytes_get_size(body) > 0) soup_message_body_append_bytes(soup_server_message_get_response_body(msg), body);
  g_bytes_unref(body);
}

// The read's outcome, carried back to the main context that owns the message.
// A hold on a message that the queue's threads may drop (a read dropped when
// its page went never runs): the message is let go on its main context.
using HeldMessage = std::shared_ptr<SoupServerMessage>;

HeldMessage hold(SoupServerMessage* msg, GMainContext* context) {
  return HeldMessage(static_cast<SoupServerMessage*>(g_object_ref(msg)), [context](SoupServerMessage* held) {
    g_main_context_invoke_full(
        context, G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          g_object_unref(data);
          return G_SOURCE_REMOVE;
        },
        held, nullptr);
  });
}

// The bound on answers not yet sent. An answer counts from the moment its
// read is asked for (its bytes are about to be held) until libsoup has
// written it or its connection is gone.
std::list<BookRoad::State::Unsent>::iterator find_unsent(BookRoad::State& state, SoupServerMessage* msg) {
  return std::find_if(state.unsent.begin(), state.unsent.end(),
                      [msg](const BookRoad::State::Unsent& unsent) { return unsent.msg == msg; });
}

void count_sent(BookRoad::State& state, SoupServerMessage* msg, std::uint64_t bytes) {
  if (auto it = find_unsent(state, msg); it != state.unsent.end()) {
    bytes = std::min(bytes, it->bytes);
    it->bytes -= bytes;
    state.unsent_bytes -= bytes;
  }
}

void connect_weak(SoupServerMessage* msg, const char* signal, GCallback callback,
                  const std::shared_ptr<BookRoad::State>& state) {
  g_signal_connect_data(
      msg, signal, callback, std::make_unique<std::weak_ptr<BookRoad::State>>(state).release(),
      +[](gpointer data, GClosure*) {
        std::unique_ptr<std::weak_ptr<BookRoad::State>>(static_cast<std::weak_ptr<BookRoad::State>*>(data));
      },
      GConnectFlags{});
}

// Holds `bytes` more for `msg`'s answer. While they would pass the bound, the
// connections of the oldest answers not yet sent are closed: a page that
// reads its answers never holds that much, and its newest call goes on.
void hold_unsent(const std::shared_ptr<BookRoad::State>& state, SoupServerMessage* msg, std::uint64_t bytes) {
  const std::uint64_t bound = state->options.max_unsent != 0 ? state->options.max_unsent : kMaxBookRoadUnsent;
  for (auto& slowest : state->unsent) {
    if (state->unsent_bytes + bytes <= bound) break;
    if (slowest.bytes == 0) continue;
    state->unsent_bytes -= slowest.bytes;
    slowest.bytes = 0;
    slowest.closed = true;
    state->listener->close(soup_server_message_get_remote_address(slowest.msg));
  }
  state->unsent.push_back({msg, bytes, false});
  state->unsent_bytes += bytes;
  connect_weak(msg, "wrote-body-data", G_CALLBACK(+[](SoupServerMessage* msg, guint chunk, gpointer data) {
                 if (auto live = static_cast<std::weak_ptr<BookRoad::State>*>(data)->lock()) {
                   count_sent(*live, msg, chunk);
                 }
               }),
               state);
  connect_weak(msg, "finished", G_CALLBACK(+[](SoupServerMessage* msg, gpointer data) {
                 if (auto live = static_cast<std::weak_ptr<BookRoad::State>*>(data)->lock()) {
                   if (auto it = find_unsent(*live, msg); it != live->unsent.end()) {
                     live->unsent_bytes -= it->bytes;
                     live->unsent.erase(it);
                   }
                 }
               }),
               state);
}

struct Finished {
  std::weak_ptr<BookRoad::State> road;
  HeldMessage msg;
  Result<std::vector<std::uint8_t>> bytes;
};

void serve(const std::shared_ptr<BookRoad::State>& state, SoupServerMessage* msg) {
  if (const Refusal refusal = judge_headers(msg, *state); refusal.status != 0) {
    return refuse(msg, *state, refusal.status, refusal.reason);
  }
  state->listener->prove(soup_server_message_get_remote_address(msg));
  SoupMessageBody* request = soup_server_message_get_request_body(msg);
  GBytes* flat = soup_message_body_flatten(request);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(flat, &size));
  auto asked = parse_body(std::string_view(data == nullptr ? "" : data, size));
  g_bytes_unref(flat);
  if (!asked) return refuse(msg, *state, SOUP_STATUS_BAD_REQUEST, asked.error());
  auto file = book_file_path(*state->scope, state->app_data, asked.value().path);
  if (!file) return refuse(msg, *state, SOUP_STATUS_NOT_FOUND, file.error());
  struct stat info {};
  if (::stat(file.value().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return refuse(msg, *state, SOUP_STATUS_NOT_FOUND, std::string(kNotBookFile) + ": " + asked.value().path);
  }
  const auto file_size = static_cast<std::uint64_t>(info.st_size);
  if (asked.value().up_to_length) {
    BookRange& range = asked.value().ranges.front();
    range.offset = std::min(range.offset, file_size);
    range.length = std::min(range.length, file_size - range.offset);
  }
  for (const BookRange& range : asked.value().ranges) {
    if (range.offset > file_size || range.length > file_size - range.offset) {
      return refuse(msg, *state, SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE,
                    "The book file ended before byte " + std::to_string(range.offset + range.length));
    }
  }
  std::uint64_t total = 0;
  for (const BookRange& range : asked.value().ranges) total += range.length;
  hold_unsent(state, msg, total);
  soup_server_message_pause(msg);
  state->queue->submit([road = std::weak_ptr(state), msg = hold(msg, state->context), read = state->read,
                        asked = std::move(asked).value(), context = state->context]() mutable {
    auto finished = std::make_unique<Finished>(Finished{road, msg, read(asked.path, asked.ranges)});
    g_main_context_invoke_full(
        context, G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          auto& done = *static_cast<Finished*>(data);
          auto live = done.road.lock();
          if (!live || live->server == nullptr) return G_SOURCE_REMOVE;
          // A message whose connection went before its read ended is done with.
          const auto unsent = find_unsent(*live, done.msg.get());
          if (unsent == live->unsent.end()) return G_SOURCE_REMOVE;
          if (unsent->closed) {
            refuse(done.msg.get(), *live, SOUP_STATUS_SERVICE_UNAVAILABLE, "The answers before were not read");
          } else if (done.bytes) {
            answer_bytes(done.msg.get(), *live, std::move(done.bytes).value());
          } else {
            refuse(done.msg.get(), *live, SOUP_STATUS_INTERNAL_SERVER_ERROR, done.bytes.error());
          }
          soup_server_message_unpause(done.msg.get());
          return G_SOURCE_REMOVE;
        },
        finished.release(),
        +[](gpointer data) { std::unique_ptr<Finished>(static_cast<Finished*>(data)); });
  });
}

}  // namespace

BookRoad::BookRoad(std::shared_ptr<State> state) : state_(std::move(state)) {}

BookRoad::~BookRoad() {
  if (state_->server != nullptr) {
    soup_server_disconnect(state_->server);
    g_object_unref(state_->server);
    state_->server = nullptr;
  }
  state_->listener.reset();
}

const std::string& BookRoad::origin() const { return state_->origin; }
const std::string& BookRoad::key() const { return state_->options.key; }
std::uint64_t BookRoad::unsent_bytes() const { return state_->unsent_bytes; }

Result<std::unique_ptr<BookRoad>> BookRoad::start(const shell::FileScope& scope, std::filesystem::path app_data,
                                                  Options options, BookReadQueue& queue, ReadRanges read) {
  if (options.key.size() < 32) return fail("The book road needs a key of at least 32 characters");
  auto state = std::make_shared<State>();
  state->scope = &scope;
  state->app_data = std::move(app_data);
  state->options = std::move(options);
  state->queue = &queue;
  state->key_path = "/" + state->options.key;
  state->context = g_main_context_ref_thread_default();
  g_main_context_unref(state->context);  // the caller's context outlives the road
  state->read = read ? std::move(read)
                     : ReadRanges([scope = &scope, data = state->app_data](std::string_view relative,
                                                                          std::span<const BookRange> ranges) {
                         return read_book_ranges(*scope, data, relative, ranges);
                       });
  state->server = soup_server_new("server-header", "", nullptr);
  // Refused at its headers, a request's body is never read.
  g_signal_connect(state->server, "request-started",
                   G_CALLBACK(+[](SoupServer*, SoupServerMessage* msg, gpointer data) {
                     g_signal_connect(msg, "got-headers", G_CALLBACK(+[](SoupServerMessage* msg, gpointer data) {
                                        const auto& state = *static_cast<State*>(data);
                                        const Refusal refusal = judge_headers(msg, state);
                                        if (refusal.status != 0) refuse_unread(msg, state, refusal);
                                      }),
                                      data);
                   }),
                   state.get());
  soup_server_add_handler(
      state->server, nullptr,
      +[](SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
        auto& holder = *static_cast<std::weak_ptr<State>*>(data);
        if (auto live = holder.lock()) serve(live, msg);
      },
      std::make_unique<std::weak_ptr<State>>(state).release(),
      +[](gpointer data) { std::unique_ptr<std::weak_ptr<State>>(static_cast<std::weak_ptr<State>*>(data)); });
  auto listener = RoadListener::start(
      state->context, state->options.connections,
      [server = state->server](GSocketConnection* connection, GSocketAddress* local, GSocketAddress* peer) {
        GError* error = nullptr;
        const bool taken = soup_server_accept_iostream(server, G_IO_STREAM(connection), local, peer, &error);
        g_clear_error(&error);
        return taken;
      });
  if (!listener) {
    g_object_unref(state->server);
    state->server = nullptr;
    return fail(listener.error());
  }
  state->listener = std::move(listener).value();
  state->host = "127.0.0.1:" + std::to_string(state->listener->port());
  state->origin = "http://" + state->host;
  return std::unique_ptr<BookRoad>(new BookRoad(std::move(state)));
}

}  // namespace tervalon
