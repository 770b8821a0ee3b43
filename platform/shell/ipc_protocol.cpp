#include "platform/shell/ipc_protocol.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include <openssl/crypto.h>
#include <zlib.h>

#include "platform/shell/text_codec.hpp"

namespace tervalon::shell {
namespace {

constexpr std::string_view kCommandPrefix = "ipc://localhost/";

std::vector<std::pair<std::string, std::string>> cors_headers(std::string_view origin) {
  return {
      {"Access-Control-Allow-Origin", std::string(origin)},
      {"Access-Control-Allow-Methods", "POST, OPTIONS"},
      {"Access-Control-Allow-Headers",
       "Content-Type, Tervalon-Invoke-Key, Tervalon-Path, Tervalon-Options, Tervalon-Accept-Encoding"},
      {"Vary", "Origin"},
  };
}

IpcAnswer text_answer(int status, std::string_view text, std::string_view origin) {
  IpcAnswer answer;
  answer.status = status;
  answer.content_type = "text/plain";
  answer.body.assign(text.begin(), text.end());
  answer.headers = cors_headers(origin);
  return answer;
}

IpcAnswer rejection(const std::string& error, std::string_view origin) {
  return ipc_answer(Response{false, Json(error)}, origin);
}

std::string header(const IpcRequest& request, const std::string& name) {
  const auto found = request.headers.find(name);
  return found == request.headers.end() ? std::string() : found->second;
}

std::string media_type(std::string content_type) {
  content_type = content_type.substr(0, content_type.find(';'));
  while (!content_type.empty() && content_type.back() == ' ') content_type.pop_back();
  std::transform(content_type.begin(), content_type.end(), content_type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return content_type;
}

// The fastest level: the point is fewer bytes on the way, soon.
std::optional<Bytes> deflated(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
                Z_BEST_SPEED) != Z_OK) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

}  // namespace

bool keys_equal(std::string_view given, std::string_view expected) {
  return !expected.empty() && given.size() == expected.size() &&
         CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}


bool accepts_deflate(const IpcRequest& request) { return header(request, std::string(kAcceptEncodingHeader)) == "deflate"; }

std::variant<Invocation, IpcAnswer> read_ipc_request(const IpcRequest& request, std::string_view invoke_key,
                                                     std::span<const std::string> trusted_origins) {
  const std::string origin = header(request, "origin");
  const bool trusted = std::find(trusted_origins.begin(), trusted_origins.end(), origin) != trusted_origins.end();
  // CORS answers name the app's origin even to strangers; a foreign page learns nothing from them.
  const std::string_view answer_origin = trusted ? std::string_view(origin) : kAppOrigin;

  if (request.method == "OPTIONS") {
    IpcAnswer answer = text_answer(204, "", answer_origin);
    answer.content_type.clear();
    return answer;
  }
  if (request.method != "POST") {
    IpcAnswer answer = text_answer(405, "method not allowed", answer_origin);
    answer.headers.emplace_back("Allow", "POST, OPTIONS");
    return answer;
  }
  // WebKit sends no preflight to a custom scheme, so a page of any origin can
  // reach this point: only the app's own page with this run's key gets past.
  if (!trusted || !keys_equal(header(request, std::string(kInvokeKeyHeader)), invoke_key)) {
    return text_answer(403, "forbidden", answer_origin);
  }

  if (request.uri.rfind(kCommandPrefix, 0) != 0) return rejection("invalid IPC request URL", answer_origin);
  std::string_view encoded = std::string_view(request.uri).substr(kCommandPrefix.size());
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  Invocation call;
  call.command = percent_decode(encoded);
  if (call.command.empty()) return rejection("invalid IPC request URL", answer_origin);

  const std::string type = media_type(header(request, "content-type"));
  if (type == "application/octet-stream") {
    call.payload = request.body;
  } else if (type == "application/json" || type.empty()) {
    if (request.body.empty()) {
      call.payload = Json::object();
    } else {
      Json parsed = Json::parse(request.body.begin(), request.body.end(), nullptr, false);
      if (parsed.is_discarded()) return rejection("invalid JSON in the IPC request body", answer_origin);
      call.payload = std::move(parsed);
    }
  } else {
    return rejection("unsupported IPC content type: " + type, answer_origin);
  }

  for (const auto& [name, value] : request.headers) {
    if (name.rfind("tervalon-", 0) == 0 && name != kInvokeKeyHeader && name != kAcceptEncodingHeader) {
      call.headers.emplace(name, percent_decode(value));
    }
  }
  return call;
}

IpcAnswer ipc_answer(Response response, std::string_view origin, bool deflate) {
  IpcAnswer answer;
  answer.status = response.resolved ? 200 : 400;
  answer.headers = cors_headers(origin);
  if (auto* bytes = std::get_if<Bytes>(&response.body)) {
    answer.content_type = "application/octet-stream";
    answer.body = std::move(*bytes);
  } else {
    answer.content_type = "application/json";
    auto* written = std::get_if<JsonText>(&response.body);
    const std::string text = written != nullptr
                                 ? std::move(written->text)
                                 : std::get<Json>(response.body).dump(-1, ' ', false, Json::error_handler_t::replace);
    if (deflate && response.resolved && text.size() >= kDeflateFromBytes) {
      if (auto packed = deflated(text)) {
        answer.content_type = std::string(kDeflatedJsonType);
        answer.body = std::move(*packed);
        return answer;
      }
    }
    answer.body.assign(text.begin(), text.end());
  }
  return answer;
}

std::optional<PluginCommand> split_plugin_command(std::string_view name) {
  constexpr std::string_view prefix = "plugin:";
  if (name.rfind(prefix, 0) != 0) return std::nullopt;
  const std::string_view rest = name.substr(prefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) return std::nullopt;
  return PluginCommand{rest.substr(0, bar), rest.substr(bar + 1)};
}

}  // namespace tervalon::shell
