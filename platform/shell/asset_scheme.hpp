#pragma once
// The tervalon:// scheme: the embedded interface. Small files are decoded and
// answered at once; large ones (a font is tens of MiB) on the blocking pool,
// and answered back on the main loop.
#include <webkit2/webkit2.h>

#include "platform/runtime/runtime.hpp"
#include "platform/shell/asset_table.hpp"

namespace tervalon::shell {

// `assets` and `runtime` outlive the web context.
void register_asset_scheme(WebKitWebContext* context, const AssetTable& assets, runtime::Runtime& runtime);

}  // namespace tervalon::shell
