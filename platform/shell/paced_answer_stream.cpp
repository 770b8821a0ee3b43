#include "platform/shell/paced_answer_stream.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <utility>
#include <vector>

#include "platform/shell/webkit_sockets.hpp"

namespace tervalon::shell {

// Pieces that go when the loop has had no turn to spare for a while: enough
// that a page waiting on a few hundred KiB is not held for seconds, few
// enough that the loop's own work comes back between two such turns.
constexpr int kStarvedPieces = 16;

struct AnswerTurns::State {
  // Sources of answers waiting for a turn, each with a reference of its own.
  std::deque<GSource*> waiting;
  // Pieces that may be read before the next turn.
  int open = 0;
  guint idle = 0;
  guint starved_check = 0;
  gint64 last_turn_us = 0;
  const std::chrono::milliseconds starved;

  explicit State(std::chrono::milliseconds starved_after) : starved(starved_after) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (idle != 0) g_source_remove(idle);
    if (starved_check != 0) g_source_remove(starved_check);
    for (GSource* source : waiting) g_source_unref(source);
  }

  void wait(GSource* source) {
    waiting.push_back(g_source_ref(source));
    if (idle == 0) idle = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, give_turn, this, nullptr);
    if (starved_check == 0) {
      last_turn_us = g_get_monotonic_time();
      starved_check = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(starved.count()), give_starved_turn, this,
                                         nullptr);
    }
  }

  // Taken by the piece about to be read, if a turn is open.
  bool take() {
    if (open == 0) return false;
    --open;
    return true;
  }

  // Wakes the first `count` answers still waiting.
  void open_turn(int pieces, std::size_t count) {
    open = std::max(open, pieces);
    last_turn_us = g_get_monotonic_time();
    while (count > 0 && !waiting.empty()) {
      GSource* next = waiting.front();
      waiting.pop_front();
      const bool gone = g_source_is_destroyed(next);
      if (!gone) {
        g_source_set_ready_time(next, 0);
        --count;
      }
      g_source_unref(next);
    }
  }

  // The loop has nothing else to do: the first answer still waiting reads a
  // piece in the next turn.
  static gboolean give_turn(gpointer data) {
    auto& turns = *static_cast<State*>(data);
    turns.open_turn(1, 1);
    if (!turns.waiting.empty()) return G_SOURCE_CONTINUE;
    turns.idle = 0;
    return G_SOURCE_REMOVE;
  }

  static gboolean give_starved_turn(gpointer data) {
    auto& turns = *static_cast<State*>(data);
    if (turns.waiting.empty()) {
      turns.starved_check = 0;
      return G_SOURCE_REMOVE;
    }
    const gint64 since_us = g_get_monotonic_time() - turns.last_turn_us;
    if (since_us >= std::chrono::duration_cast<std::chrono::microseconds>(turns.starved).count())
      turns.open_turn(kStarvedPieces, kStarvedPieces);
    return G_SOURCE_CONTINUE;
  }
};

AnswerTurns::AnswerTurns(std::chrono::milliseconds starved) : state_(std::make_shared<State>(starved)) {}

namespace {

struct Body {
  Bytes bytes;
  std::shared_ptr<AnswerTurns::State> turns;
  std::size_t at = 0;
  std::vector<int> sockets = webkit_sockets();
};

struct TervalonPacedAnswer {
  GInputStream parent;
  Body* body;
};

struct TervalonPacedAnswerClass {
  GInputStreamClass parent_class;
};

void pollable_init(GPollableInputStreamInterface* iface);

G_DEFINE_TYPE_WITH_CODE(TervalonPacedAnswer, tervalon_paced_answer, G_TYPE_INPUT_STREAM,
                        G_IMPLEMENT_INTERFACE(G_TYPE_POLLABLE_INPUT_STREAM, pollable_init))

Body* body_of(gpointer stream) { return reinterpret_cast<TervalonPacedAnswer*>(stream)->body; }

bool at_end(const Body* body) { return body == nullptr || body->at >= body->bytes.size(); }

gssize take(Body* body, void* buffer, gsize count) {
  if (at_end(body)) return 0;
  const std::size_t size = std::min<std::size_t>(count, body->bytes.size() - body->at);
  std::memcpy(buffer, body->bytes.data() + body->at, size);
  body->at += size;
  return static_cast<gssize>(size);
}

bool sockets_take_more(const Body* body) { return full_sockets(body->sockets).empty(); }

gboolean is_readable(GPollableInputStream* stream) {
  Body* body = body_of(stream);
  return at_end(body) || (body->turns->open > 0 && sockets_take_more(body));
}

// Ready once a socket that could not take more can, or once it is this
// answer's turn; at once when it is its turn already or it has nothing left.
GSource* create_source(GPollableInputStream* stream, GCancellable* cancellable) {
  GSource* source = g_pollable_source_new_full(stream, nullptr, cancellable);
  Body* body = body_of(stream);
  const std::vector<int> full = at_end(body) ? std::vector<int>{} : full_sockets(body->sockets);
  if (!full.empty()) {
    for (int fd : full) g_source_add_unix_fd(source, fd, static_cast<GIOCondition>(G_IO_OUT | G_IO_ERR | G_IO_HUP));
  } else if (at_end(body) || body->turns->open > 0) {
    g_source_set_ready_time(source, 0);
  } else {
    body->turns->wait(source);
  }
  return source;
}

gssize read_nonblocking(GPollableInputStream* stream, void* buffer, gsize count, GError** error) {
  Body* body = body_of(stream);
  if (at_end(body)) return 0;
  if (!sockets_take_more(body) || !body->turns->take()) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK, "the answer waits for its turn");
    return -1;
  }
  return take(body, buffer, count);
}

// A blocking read (nobody in the host makes one) takes what is there.
gssize read_fn(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError**) {
  return take(body_of(stream), buffer, count);
}

void release_body(TervalonPacedAnswer* stream) {
  delete stream->body;
  stream->body = nullptr;
}

gboolean close_fn(GInputStream* stream, GCancellable*, GError**) {
  release_body(reinterpret_cast<TervalonPacedAnswer*>(stream));
  return TRUE;
}

void tervalon_paced_answer_finalize(GObject* object) {
  release_body(reinterpret_cast<TervalonPacedAnswer*>(object));
  G_OBJECT_CLASS(tervalon_paced_answer_parent_class)->finalize(object);
}

void tervalon_paced_answer_class_init(TervalonPacedAnswerClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = tervalon_paced_answer_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = read_fn;
  G_INPUT_STREAM_CLASS(klass)->close_fn = close_fn;
}

void tervalon_paced_answer_init(TervalonPacedAnswer* stream) { stream->body = nullptr; }

void pollable_init(GPollableInputStreamInterface* iface) {
  iface->is_readable = is_readable;
  iface->create_source = create_source;
  iface->read_nonblocking = read_nonblocking;
}

}  // namespace

GInputStream* paced_answer_stream(Bytes body, const AnswerTurns& turns) {
  auto* stream = static_cast<TervalonPacedAnswer*>(g_object_new(tervalon_paced_answer_get_type(), nullptr));
  stream->body = new Body{std::move(body), turns.state_};
  return G_INPUT_STREAM(stream);
}

}  // namespace tervalon::shell
