#pragma once
// The app's page carries its content policy in a meta element made at build
// time; an origin the host opens only while it runs (the loopback road for
// book bytes, at a port the system picks) joins the policy's connect-src as
// the page is served, so the page may reach exactly that origin.
#include <string_view>

#include "platform/shell/invocation.hpp"

namespace tervalon::shell {

// `html` with `origin` added to the connect-src of its first content policy
// meta element; unchanged when it has none.
Bytes allow_connect_origin(Bytes html, std::string_view origin);

}  // namespace tervalon::shell
