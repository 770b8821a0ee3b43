// Starts the crash-report client against the DSN given, then fails on a named
// worker thread: `panic` calls the panic function, `throw` lets an exception escape.
#include <pthread.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "platform/crash/crash.hpp"
#include "src/crash-scrub/scrub_crash_event.hpp"

int main(int argc, char** argv) {
  using namespace tervalon;
  if (argc != 3) return 2;
  const std::string mode = argv[2];
  auto client = crash::Client::start(argv[1], {"tervalon@1.1.2", "production", scrub_crash_event});
  if (!client) crash::panic(client.error());
  crash::install_panic_capture(*client.value());

  std::thread worker([&mode] {
    pthread_setname_np(pthread_self(), "probe-worker");
    if (mode == "throw") throw std::runtime_error("secret text of ana@example.net");
    crash::panic("secret text of ana@example.net");
  });
  worker.join();
  return 0;
}
