#pragma once
// Naming a call as the plugin that takes it knows it.
#include <string>
#include <string_view>

#include "platform/shell/invocation.hpp"

namespace tervalon::plugins {

// Gives the call the bare command name ("read_file", not "plugin:fs|read_file"):
// the argument error texts name the command as the plugin knows it.
inline void name_call(shell::Invocation& call, std::string_view command) { call.command = std::string(command); }

}  // namespace tervalon::plugins
