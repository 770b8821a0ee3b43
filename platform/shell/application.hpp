#pragma once
// The application builder of the shell: setup hook, plugins in order, one
// handler for the app's own commands, and the run call that owns the main
// thread and ends the process from inside the window event loop.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"
#include "platform/shell/app_handle.hpp"
#include "platform/shell/context.hpp"
#include "platform/shell/plugin.hpp"

namespace tervalon::shell {

using SetupHook = std::function<Result<void>(AppHandle&)>;

// An origin of the app's own beside its door, that the page reaches straight
// from WebKit's network process (the loopback road for book bytes): the page
// learns it and its key from the bridge script, and the network guard lets
// exactly that origin through.
struct SideRoad {
  std::string origin;  // "http://127.0.0.1:<port>"
  std::string key;
};
using SideRoadStarter = std::function<Result<SideRoad>(AppHandle&)>;

struct RunOptions {
  // Lets WebKitWebDriver drive the window (the end-to-end tests' hook).
  bool automation = false;
};

class Builder {
 public:
  Builder& setup(SetupHook hook);
  Builder& plugin(PluginPtr plugin);
  Builder& invoke_handler(CommandHandler handler);
  // Started once the application's folders and file scope exist, before the
  // first window; a road that cannot start leaves the page on the door alone.
  Builder& side_road(SideRoadStarter starter);

  // Builds the application (core plugins, then the registered ones, each
  // initialised) and runs the event loop on this thread. On success it never
  // returns: the process ends with the loop's status (0 when the window is
  // closed). A failure while building is returned; a failure once the loop is
  // ready (window, setup hook) is the shell's own panic.
  Result<void> run(Context context, RunOptions options) &&;

 private:
  SetupHook setup_;
  std::vector<PluginPtr> plugins_;
  CommandHandler invoke_handler_;
  SideRoadStarter side_road_;
};

}  // namespace tervalon::shell
