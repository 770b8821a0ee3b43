#pragma once
// A plugin with a name and no commands: the door answers every call to it
// "Command <name> not found".
#include <string>

#include "platform/shell/plugin.hpp"

namespace tervalon::shell {

PluginPtr make_empty_plugin(std::string name);

}  // namespace tervalon::shell
