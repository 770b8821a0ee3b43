#pragma once
// The page side of the IPC door: the script injected at document start into
// the top frame, which defines window.__TERVALON_IPC__ and holds the run's key.
#include <string>
#include <string_view>

#include "platform/shell/invocation.hpp"

namespace tervalon::shell {

// A fresh random key for this run (64 hex digits).
std::string new_invoke_key();

// `side_road`: the JSON of {origin, key} of the loopback road for book bytes,
// or "null" for none.
std::string bridge_script(std::string_view invoke_key, std::string_view side_road = "null");

// The script that hands one host event to the page's listeners of `channel`.
std::string event_script(std::string_view channel, const Json& payload);

}  // namespace tervalon::shell
