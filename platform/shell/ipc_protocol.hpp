#pragma once
// The wire side of the IPC door: what an `ipc://localhost/<command>` request
// turns into before any command runs, and how an answer goes back. No GTK here.
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/shell/invocation.hpp"

namespace tervalon::shell {

// The app's own origin: local storage and IndexedDB belong to it, so it never changes.
inline constexpr std::string_view kAppOrigin = "tervalon://localhost";
inline constexpr std::string_view kInvokeKeyHeader = "tervalon-invoke-key";
// Sent by a page that can inflate a JSON answer (value "deflate"), which the
// door then sends deflated once it is large: the engine hands a custom
// scheme's body to the page in 8 KiB pieces, each its own trip between
// processes, so a large answer costs far more on the way than to compress.
inline constexpr std::string_view kAcceptEncodingHeader = "tervalon-accept-encoding";
inline constexpr std::string_view kDeflatedJsonType = "application/x-tervalon-json-deflate";
inline constexpr std::size_t kDeflateFromBytes = 32 * 1024;

// A run's secret compared in constant time; an empty expected key matches nothing.
bool keys_equal(std::string_view given, std::string_view expected);

struct IpcRequest {
  std::string method;
  std::string uri;
  std::map<std::string, std::string> headers;  // names lower-case, values as sent
  Bytes body;
};

struct IpcAnswer {
  int status = 200;
  std::string content_type;
  Bytes body;
  std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Type
};

// Either the call to deliver, or the answer that ends the request before any
// command runs (OPTIONS, 405, 403 for a foreign origin or a wrong key, 400 for
// a body that cannot be read). `trusted_origins` are the origins whose pages
// hold the invoke key: the app's own, and a development server when configured.
std::variant<Invocation, IpcAnswer> read_ipc_request(const IpcRequest& request, std::string_view invoke_key,
                                                     std::span<const std::string> trusted_origins);

// The answer of a settled call: 200 with JSON or raw bytes, 400 with the error
// value; JSON of `kDeflateFromBytes` or more goes deflated (zlib format) when
// `deflate` says the page takes it.
IpcAnswer ipc_answer(Response response, std::string_view origin, bool deflate = false);

// Whether the request asked for deflated JSON answers.
bool accepts_deflate(const IpcRequest& request);

struct PluginCommand {
  std::string_view plugin;
  std::string_view command;
};

// Splits "plugin:<plugin>|<command>"; nothing for any other name.
std::optional<PluginCommand> split_plugin_command(std::string_view name);

}  // namespace tervalon::shell
