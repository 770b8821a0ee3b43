#pragma once
// The tervalon:// scheme: the embedded interface. Small files are decoded and
// answered at once; large ones (a font is tens of MiB) on the blocking pool,
// and answered back on the main loop.
#include <string>

#include <webkit2/webkit2.h>

#include "platform/runtime/runtime.hpp"
#include "platform/shell/asset_table.hpp"

namespace tervalon::shell {

// `assets` and `runtime` outlive the web context. `connect_origin`, when not
// empty, joins the connect-src of the content policy of every page served.
void register_asset_scheme(WebKitWebContext* context, const AssetTable& assets, runtime::Runtime& runtime,
                           std::string connect_origin = {});

}  // namespace tervalon::shell
