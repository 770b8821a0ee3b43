#include "platform/shell/asset_scheme.hpp"

#include <string>

#include "platform/shell/gobject_ptr.hpp"
#include "platform/shell/ipc_protocol.hpp"
#include "platform/shell/main_loop.hpp"
#include "platform/shell/page_policy.hpp"
#include "platform/shell/scheme_answer.hpp"

namespace tervalon::shell {
namespace {

struct AssetSource {
  const AssetTable& assets;
  runtime::Runtime& runtime;
  std::string connect_origin;
};

// The raw path of a tervalon://localhost URL (serve_asset decodes it);
// nothing for another host.
std::optional<std::string> request_path(std::string_view uri) {
  const std::string origin = std::string(kAppOrigin);
  if (uri.rfind(origin, 0) != 0) return std::nullopt;
  std::string_view rest = uri.substr(origin.size());
  if (!rest.empty() && rest.front() != '/') return std::nullopt;
  rest = rest.substr(0, rest.find_first_of("?#"));
  return std::string(rest);
}

// Files up to this compressed size (the page, the style sheet, icons, small
// chunks: well under a millisecond to decode) are answered in the handler
// itself. The main loop is busiest while the window first shows, just when the
// page is asked for: a hop to the pool and back waited there for a tenth of a
// second before the page went out. The main script, fonts and the engines'
// files decode on the pool, side by side, without holding up the loop.
constexpr std::size_t kDecodeInHandlerBytes = 64 * 1024;

void finish_served(WebKitURISchemeRequest* request, Result<ServedAsset> served, const std::string& connect_origin) {
  if (served) {
    Bytes body = std::move(served.value().body);
    if (served.value().mime_type.rfind("text/html", 0) == 0) body = allow_connect_origin(std::move(body), connect_origin);
    finish_scheme_request(request, 200, served.value().mime_type, std::move(body), {});
  } else {
    const std::string& error = served.error();
    finish_scheme_request(request, 500, "text/plain", Bytes(error.begin(), error.end()), {});
  }
}

void answer_asset(WebKitURISchemeRequest* raw_request, gpointer data) {
  auto& source = *static_cast<AssetSource*>(data);
  auto path = request_path(webkit_uri_scheme_request_get_uri(raw_request));
  if (!path) {
    finish_scheme_request(raw_request, 404, "text/plain", {}, {});
    return;
  }
  if (stored_size(source.assets, *path) <= kDecodeInHandlerBytes) {
    finish_served(raw_request, serve_asset(source.assets, *path), source.connect_origin);
    return;
  }
  // The reference moves to the main-loop task, which finishes the request and
  // drops it there: WebKit objects are only touched on the main thread.
  WebKitURISchemeRequest* request = static_cast<WebKitURISchemeRequest*>(g_object_ref(raw_request));
  source.runtime.spawn_blocking([&assets = source.assets, request, path = std::move(*path),
                                 origin = &source.connect_origin] {
    auto served = serve_asset(assets, path);
    post_to_main_loop([request, served = std::move(served), origin]() mutable {
      auto owned = adopt(request);
      finish_served(request, std::move(served), *origin);
    });
  });
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AssetTable& assets, runtime::Runtime& runtime,
                           std::string connect_origin) {
  auto source = std::make_unique<AssetSource>(AssetSource{assets, runtime, std::move(connect_origin)});
  webkit_web_context_register_uri_scheme(context, "tervalon", answer_asset, source.release(),
                                         [](gpointer data) { std::unique_ptr<AssetSource>(static_cast<AssetSource*>(data)); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure and CORS-enabled, never local: module scripts fail to load from a local scheme.
  webkit_security_manager_register_uri_scheme_as_secure(security, "tervalon");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tervalon");
}

}  // namespace tervalon::shell
