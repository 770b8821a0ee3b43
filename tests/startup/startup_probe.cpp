// run_application with the crash-report configuration given as argv[1].
// argv[2] says how the application context is built: `panic` fails while
// building it; `real` builds the real context (with no interface), after which
// the shell runs as it would.
#include <stdexcept>
#include <string>

#include "src/startup/run_application.hpp"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  tervalon::StartupOptions options;
  options.crash_report_config = argv[1];
  if (std::string(argv[2]) == "panic") {
    options.build_context = [](tervalon::configuration::EmbeddedResources) -> tervalon::shell::Context {
      throw std::runtime_error("context failed for reader ana@example.net");
    };
  }
  tervalon::run_application(std::move(options));
}
