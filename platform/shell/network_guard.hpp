#pragma once
// The web view's network guard: WebKit's content filter over every load of
// every frame (see network_rules.hpp for what it lets through). A window
// loads its first page only once the filter is in its view.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "platform/result.hpp"

namespace tervalon::shell {

struct ContentFilterUnref {
  void operator()(WebKitUserContentFilter* filter) const { webkit_user_content_filter_unref(filter); }
};
using ContentFilterPtr = std::unique_ptr<WebKitUserContentFilter, ContentFilterUnref>;

// Compiles `rules` (content-blocker JSON) in a filter store in `store_dir`;
// the engine does so on a queue of its own and `ready` runs on the main loop
// with the filter or the reason there is none. Main thread only.
void compile_network_guard(const std::filesystem::path& store_dir, const std::string& rules,
                           std::function<void(Result<ContentFilterPtr>)> ready);

}  // namespace tervalon::shell
