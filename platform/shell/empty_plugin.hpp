#pragma once
// A plugin with a name and no commands: every call to it is answered
// "Command <name> not found" by the door. Stands in for plugins whose
// commands have not been written yet.
#include <string>

#include "platform/shell/plugin.hpp"

namespace tervalon::shell {

PluginPtr make_empty_plugin(std::string name);

}  // namespace tervalon::shell
