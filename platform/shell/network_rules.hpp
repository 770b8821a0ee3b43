#pragma once
// What the web view may load: its own origins and door, the page's data, blob
// and about addresses, and the outside origins the build names (the service,
// the crash-report hosts). Everything else is refused before it reaches the
// network, whichever frame asks: a book's chapter, however it is shaped,
// cannot make the view fetch from anywhere else.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tervalon::shell {

// "scheme://host[:port]" of an absolute address, scheme and host in lower
// case, without user information, path, query or fragment; nothing when the
// address has no host or its scheme is not http, https, ws or wss.
std::optional<std::string> network_origin(std::string_view address);

// The web view's content filter (WebKit's content-blocker JSON): block every
// load, then let through the addresses of `allowed_origins` (each
// "scheme://host[:port]") and every data:, blob: and about: address.
std::string network_guard_rules(const std::vector<std::string>& allowed_origins);

}  // namespace tervalon::shell
