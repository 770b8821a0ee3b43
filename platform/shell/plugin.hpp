#pragma once
#include <memory>
#include <string_view>

#include "platform/result.hpp"
#include "platform/shell/invocation.hpp"

namespace tervalon::shell {

// A shell plugin answers the calls "plugin:<name>|<command>" that the
// permission set grants. The door checks the grant before `handle` runs.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Runs once when the application is built; an error stops the start.
  virtual Result<void> initialise(AppHandle& app) {
    (void)app;
    return {};
  }
  // Takes the call (moving out of it) and returns true, or returns false for
  // a command it does not have; the door then answers "Command X not found".
  virtual bool handle(std::string_view command, Invocation& call) = 0;
};

using PluginPtr = std::unique_ptr<Plugin>;

}  // namespace tervalon::shell
