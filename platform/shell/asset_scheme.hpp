#pragma once
// The tervalon:// scheme: the embedded interface, decoded on the blocking pool
// (a font is tens of MiB) and answered back on the main loop.
#include <webkit2/webkit2.h>

#include "platform/runtime/runtime.hpp"
#include "platform/shell/asset_table.hpp"

namespace tervalon::shell {

// `assets` and `runtime` outlive the web context.
void register_asset_scheme(WebKitWebContext* context, const AssetTable& assets, runtime::Runtime& runtime);

}  // namespace tervalon::shell
