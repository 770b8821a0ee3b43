#include "platform/shell/paced_body_stream.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

#include "platform/shell/webkit_backlog.hpp"

namespace tervalon::shell {
namespace {

struct Body {
  Bytes bytes;
  BodyHold hold;
  std::size_t at = 0;
};

struct TervalonPacedStream {
  GInputStream parent;
  Body* body;
};

struct TervalonPacedStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(TervalonPacedStream, tervalon_paced_stream, G_TYPE_INPUT_STREAM)

constexpr std::chrono::milliseconds kLookAgain{1};

gssize paced_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  Body* body = reinterpret_cast<TervalonPacedStream*>(stream)->body;
  if (body == nullptr || body->at >= body->bytes.size()) return 0;
  while (webkit_messages_waiting()) {
    if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
    std::this_thread::sleep_for(kLookAgain);
  }
  const std::size_t size = std::min<std::size_t>(count, body->bytes.size() - body->at);
  std::memcpy(buffer, body->bytes.data() + body->at, size);
  body->at += size;
  return static_cast<gssize>(size);
}

void release_body(TervalonPacedStream* stream) {
  delete stream->body;
  stream->body = nullptr;
}

gboolean paced_close(GInputStream* stream, GCancellable*, GError**) {
  release_body(reinterpret_cast<TervalonPacedStream*>(stream));
  return TRUE;
}

void tervalon_paced_stream_finalize(GObject* object) {
  release_body(reinterpret_cast<TervalonPacedStream*>(object));
  G_OBJECT_CLASS(tervalon_paced_stream_parent_class)->finalize(object);
}

void tervalon_paced_stream_class_init(TervalonPacedStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = tervalon_paced_stream_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = paced_read;
  G_INPUT_STREAM_CLASS(klass)->close_fn = paced_close;
}

void tervalon_paced_stream_init(TervalonPacedStream* stream) { stream->body = nullptr; }

}  // namespace

GInputStream* paced_body_stream(Bytes body, BodyHold hold) {
  auto* stream = static_cast<TervalonPacedStream*>(g_object_new(tervalon_paced_stream_get_type(), nullptr));
  stream->body = new Body{std::move(body), std::move(hold)};
  return G_INPUT_STREAM(stream);
}

}  // namespace tervalon::shell
