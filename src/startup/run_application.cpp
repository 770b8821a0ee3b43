/*
 * Brings the host up in a fixed order and ends the process from here on failure. Crash reporting
 * starts first, then the window's builder is filled, the application context is built on a startup
 * thread, leftovers of earlier imports are cleared, and the event loop takes over. The steps
 * before the loop finish before any page can run.
 */
#include "src/startup/run_application.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <time.h>
#include <unistd.h>

#include "native-auth/native_auth_plugin.hpp"
#include "platform/crash/crash.hpp"
#include "platform/folders.hpp"
#include "platform/plugins/plugins.hpp"
#include "platform/shell/application.hpp"
#include "src/commands/dispatch_app_command.hpp"
#include "src/commands/unfinished_imports.hpp"
#include "src/crash-scrub/scrub_crash_event.hpp"
#include "src/startup/crash_report_config.hpp"
#include "src/startup/network_test_hooks.hpp"
#include "src/startup/register_updater_plugin.hpp"
#include "src/startup/sign_in_flow.hpp"
#include "src/startup/startup_thread.hpp"

namespace tervalon {

void run_application(StartupOptions options) {
  // Taken first and from the wall clock, because the clean-up compares it with file modification
  // times: only files last changed before this moment may go.
  timespec started{};
  clock_gettime(CLOCK_REALTIME, &started);
  // Nothing is reported before the client has started.
  auto dsn = crash_report_dsn(options.crash_report_config);
  crash::ClientOptions client_options;
  client_options.release = "tervalon@" + std::string(configuration::version);
  client_options.environment = "production";
  client_options.before_send = scrub_crash_event;
  // The code below relies on `panic` not returning, as it reads `dsn.value()` at once.
  if (!dsn) crash::panic(dsn.error());

  auto client = crash::Client::start(dsn.value(), std::move(client_options));
  if (!client) crash::panic(client.error());
  // Held for the rest of the process: the run call below never comes back.
  crash::install_panic_capture(*client.value());

  // Shared by the command handler and the side road, so both work on the same state for as long as
  // either closure lives.
  auto commands = std::make_shared<AppCommands>();
  shell::Builder builder;
  builder.setup(register_updater_plugin)
      .plugin(plugins::make_fs_plugin())
      .plugin(plugins::make_dialog_plugin())
      .plugin(plugins::make_opener_plugin(
          plugins::application_url_list(configuration::service_origin, configuration::community_chat_link)))
      .plugin(native_auth::make_native_auth_plugin(make_desktop_sign_in()))
      .invoke_handler(app_command_handler(commands))
      .side_road([commands](shell::AppHandle& app) -> Result<shell::SideRoad> {
        auto road = commands->open_book_road(app);
        if (!road) return fail(road.error());
        return shell::SideRoad{std::move(road.value().first), std::move(road.value().second)};
      });

  auto built = build_on_startup_thread(
      [build = std::move(options.build_context), resources = std::move(options.resources)]() mutable {
        return build(std::move(resources));
      });
  if (!built) crash::panic(built.error());
  // A build can succeed as a result and still carry a null context, which is dereferenced further
  // down. `_exit` skips exit handlers and stdio flushing, hence the explicit flush.
  if (!built.value()) {
    std::fputs("the generated application context panicked during creation\n", stderr);
    std::fflush(stderr);
    _exit(crash::panic_exit_status);
  }

  if (apply_network_test_hooks) apply_network_test_hooks(built.value()->outside_origins);

  // Before the window exists, so no import of this host's page has begun.
  // The claim lives until the process ends inside run().
  StartCleanUp leftovers;
  // When the folders cannot be resolved, the start goes on with no clean-up and no claim.
  if (auto folders = shell::resolve_folders(built.value()->identifier)) {
    leftovers = remove_unfinished_imports(folders.value().app_data, started);
  }

  // Any return counts as a failure, and its error goes into the panic message.
  auto ran = std::move(builder).run(std::move(*built.value()), shell::RunOptions{.automation = options.automation});
  crash::panic("error while running Tervalon: " + ran.error());
}

}  // namespace tervalon
