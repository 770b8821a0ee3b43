#pragma once
// The end-to-end tests' seam of the updater: defined only in the test build of
// the host (`tervalon-update-e2e`), absent from the shipped executable.
#include "platform/plugins/updater/updater_plugin.hpp"

namespace tervalon {

[[gnu::weak]] void apply_update_test_hooks(plugins::UpdaterSettings& settings,
                                           plugins::UpdaterEnvironment& environment);

}  // namespace tervalon
