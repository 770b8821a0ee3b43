#pragma once
// Keeps a web view, and every frame inside it, on the app's own pages: a
// navigation of the window or of any frame that would leave the allowed
// origins is refused, and no page opens a window. Book content shows in
// frames, so a frame must never be let out either.
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

namespace tervalon::shell {

void keep_navigations_in_app(WebKitWebView* view, std::vector<std::string> allowed_origins);

}  // namespace tervalon::shell
