#include "platform/shell/ipc_scheme.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include <libsoup/soup.h>

#include "platform/runtime/runtime.hpp"
#include "platform/shell/gobject_ptr.hpp"
#include "platform/shell/ipc_protocol.hpp"
#include "platform/shell/main_loop.hpp"
#include "platform/shell/scheme_answer.hpp"

namespace tervalon::shell {
namespace {

IpcRequest read_request(WebKitURISchemeRequest* request) {
  IpcRequest read;
  read.uri = webkit_uri_scheme_request_get_uri(request);
  if (const char* method = webkit_uri_scheme_request_get_http_method(request)) read.method = method;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      std::string key(name);
      std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
      read.headers[key] = value;
    }
  }
  // The body is read here on the main thread; it is already in memory.
  if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
    auto owned = adopt(body);
    std::array<std::uint8_t, 64 * 1024> chunk{};
    for (;;) {
      const gssize got = g_input_stream_read(body, chunk.data(), chunk.size(), nullptr, nullptr);
      if (got <= 0) break;
      read.body.insert(read.body.end(), chunk.data(), chunk.data() + got);
    }
  }
  return read;
}

// An answer of more than a few of WebKit's 8 KiB messages (a book's bytes, a
// long list) goes as WebKit's sockets take it; the page's budget of book bytes
// in flight bounds what waits in the host so.
constexpr std::size_t kPacedFromBytes = 64 * 1024;

void finish(const IpcEndpoint& endpoint, WebKitURISchemeRequest* request, IpcAnswer answer) {
  const AnswerTurns* paced = answer.body.size() >= kPacedFromBytes ? &endpoint.answer_turns : nullptr;
  finish_scheme_request(request, answer.status, answer.content_type, std::move(answer.body), answer.headers, paced);
}

// Hands a checked call to the door, or answers a refused one. Main thread.
void go_on(IpcEndpoint& endpoint, WebKitURISchemeRequest* raw_request, const std::string& origin, bool deflate,
           std::variant<Invocation, IpcAnswer> read) {
  if (auto* answer = std::get_if<IpcAnswer>(&read)) {
    finish(endpoint, raw_request, std::move(*answer));
    return;
  }
  Invocation call = std::move(std::get<Invocation>(read));
  call.app = endpoint.app;
  // Answered exactly once by the reply channel, possibly from a worker: the
  // request's reference travels to the main loop and is dropped there. The
  // answer is written out where the reply comes from, so a large one keeps
  // the main loop free.
  auto* pending = static_cast<WebKitURISchemeRequest*>(g_object_ref(raw_request));
  call.reply = ReplyChannel([&endpoint, pending, origin, deflate](Response response) {
    post_to_main_loop([&endpoint, pending, answer = ipc_answer(std::move(response), origin, deflate)]() mutable {
      auto owned = adopt(pending);
      finish(endpoint, pending, std::move(answer));
    });
  });
  // Only the app's own pages got past read_ipc_request: the call is local.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(raw_request);
  const char* label = view ? static_cast<const char*>(g_object_get_data(G_OBJECT(view), kWindowLabelKey)) : nullptr;
  endpoint.door.deliver(std::move(call), label ? label : "", true);
}

// Parsing a few megabytes of JSON into values takes a second or more (a
// stray call of a million ranges took two), and every other call of the page
// waited on the main thread meanwhile: such a body is parsed on the blocking
// pool. The page's own calls stay far below this.
constexpr std::size_t kParseAsideFromBytes = 256 * 1024;

void answer_ipc(WebKitURISchemeRequest* raw_request, gpointer data) {
  auto& endpoint = *static_cast<IpcEndpoint*>(data);
  IpcRequest request = read_request(raw_request);
  std::string origin = request.headers["origin"];
  const bool deflate = accepts_deflate(request);
  if (request.body.size() < kParseAsideFromBytes || endpoint.app == nullptr) {
    go_on(endpoint, raw_request, origin, deflate,
          read_ipc_request(request, endpoint.invoke_key, endpoint.trusted_origins));
    return;
  }
  auto* pending = static_cast<WebKitURISchemeRequest*>(g_object_ref(raw_request));
  endpoint.app->runtime().spawn_blocking(
      [&endpoint, pending, origin = std::move(origin), deflate, request = std::move(request)]() mutable {
        auto read = read_ipc_request(request, endpoint.invoke_key, endpoint.trusted_origins);
        request = {};
        post_to_main_loop([&endpoint, pending, origin, deflate, read = std::move(read)]() mutable {
          auto owned = adopt(pending);
          go_on(endpoint, pending, origin, deflate, std::move(read));
        });
      });
}

}  // namespace

void register_ipc_scheme(WebKitWebContext* context, IpcEndpoint& endpoint) {
  webkit_web_context_register_uri_scheme(context, "ipc", answer_ipc, &endpoint, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ipc");
}

}  // namespace tervalon::shell
