/*
 * Builds the scripts the host injects into the page, and the random key one of them carries. The
 * key and the side road are written into the bridge source in place of placeholders.
 */
#include "platform/shell/bridge_script.hpp"

#include <array>
#include <stdexcept>

#include <openssl/rand.h>

#include "platform/shell/ipc_bridge_source.hpp"

namespace tervalon::shell {

std::string new_invoke_key() {
  std::array<unsigned char, 32> random{};
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
    throw std::runtime_error("the system random source failed");
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string key;
  for (unsigned char byte : random) {
    // High half first: byte 0xA7 gives "a7", so 32 bytes make 64 digits.
    key.push_back(digits[byte >> 4]);
    key.push_back(digits[byte & 15]);
  }
  return key;
}

std::string bridge_script(std::string_view invoke_key, std::string_view side_road) {
  std::string script(kIpcBridgeSource);
  const auto fill = [&script](std::string_view placeholder, std::string_view value) {
    // Only the first occurrence is replaced, and a source without the placeholder throws rather
    // than going out unfilled.
    const auto at = script.find(placeholder);
    if (at == std::string::npos) throw std::logic_error("the bridge script lacks " + std::string(placeholder));
    script.replace(at, placeholder.size(), value);
  };
  fill("__TERVALON_INVOKE_KEY__", invoke_key);
  fill("__TERVALON_BOOK_ROAD__", side_road);
  return script;
}

std::string event_script(std::string_view channel, const Json& payload) {
  // ASCII-only JSON is also a valid script literal (no bare U+2028/U+2029).
  const std::string channel_literal = Json(std::string(channel)).dump(-1, ' ', true, Json::error_handler_t::replace);
  // The replace handler substitutes invalid UTF-8 instead of throwing.
  const std::string payload_literal = payload.dump(-1, ' ', true, Json::error_handler_t::replace);
  // The guard makes the script do nothing in a document where the bridge is not defined.
  return "window.__TERVALON_IPC__ && window.__TERVALON_IPC__.deliverEvent(" + channel_literal + ", " +
         payload_literal + ");";
}

}  // namespace tervalon::shell
