#pragma once
#include "platform/result.hpp"
#include "platform/shell/app_handle.hpp"

namespace tervalon {

// The setup hook: registers the self-update plugin once the window exists.
Result<void> register_updater_plugin(shell::AppHandle& app);

}  // namespace tervalon
