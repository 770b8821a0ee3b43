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

// The answer of a settled call: 200 with JSON or raw bytes, 400 with the error value.
IpcAnswer ipc_answer(Response response, std::string_view origin);

struct PluginCommand {
  std::string_view plugin;
  std::string_view command;
};

// Splits "plugin:<plugin>|<command>"; nothing for any other name.
std::optional<PluginCommand> split_plugin_command(std::string_view name);

}  // namespace tervalon::shell
