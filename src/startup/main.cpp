#include <cstring>

#include "configuration/application_context.hpp"
#include "src/startup/embedded_resources.hpp"
#include "src/startup/run_application.hpp"

int main(int argc, char** argv) {
  tervalon::StartupOptions options;
  options.resources = {tervalon::shell::AssetTable(tervalon::embedded_asset_records()),
                       tervalon::embedded_window_icon()};
  // The one argument the host knows is the end-to-end tests' hook; there are no user options.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  }
  tervalon::run_application(std::move(options));
}
