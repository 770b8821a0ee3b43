#pragma once
// The host's start: crash reporting, the application builder with its setup
// hook, plugins and command handler, the application context built on the
// start-up thread, then the shell's run call, which ends the process.
#include <functional>
#include <string_view>

#include "configuration/application_context.hpp"
#include "configuration/build_settings.hpp"

namespace tervalon {

struct StartupOptions {
  // The compiled-in crash-report configuration; tests pass their own text.
  std::string_view crash_report_config = configuration::crash_report_config;
  configuration::EmbeddedResources resources;
  std::function<shell::Context(configuration::EmbeddedResources)> build_context =
      configuration::build_application_context;
  bool automation = false;
};

// Never returns: the process ends inside the window event loop (0 when the
// window is closed) or with status 101 after a start-up panic.
[[noreturn]] void run_application(StartupOptions options);

}  // namespace tervalon
