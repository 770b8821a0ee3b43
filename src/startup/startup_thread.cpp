#include "src/startup/startup_thread.hpp"

#include <cstring>
#include <exception>
#include <string>

#include <pthread.h>

#include "platform/crash/crash.hpp"

namespace tervalon {
namespace {

struct StartupWork {
  std::function<shell::Context()> build;
  std::optional<shell::Context> context;
};

void* run_startup_work(void* data) {
  auto& work = *static_cast<StartupWork*>(data);
  pthread_setname_np(pthread_self(), startup_thread_name);
  // A panic of the build is an exception: reported here, on its own thread,
  // and the main thread sees no context.
  try {
    work.context.emplace(work.build());
  } catch (const std::exception& error) {
    crash::report_panic(error.what());
  } catch (...) {
    crash::report_panic("building the application context failed with an unknown exception");
  }
  return nullptr;
}

class ThreadAttributes {
 public:
  ThreadAttributes() { pthread_attr_init(&attributes_); }
  ~ThreadAttributes() { pthread_attr_destroy(&attributes_); }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;
  pthread_attr_t* get() { return &attributes_; }

 private:
  pthread_attr_t attributes_;
};

}  // namespace

Result<std::optional<shell::Context>> build_on_startup_thread(std::function<shell::Context()> build) {
  StartupWork work{std::move(build), std::nullopt};
  ThreadAttributes attributes;
  int error = pthread_attr_setstacksize(attributes.get(), startup_stack_size);
  pthread_t thread{};
  if (error == 0) error = pthread_create(&thread, attributes.get(), run_startup_work, &work);
  if (error != 0) return fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  pthread_join(thread, nullptr);
  return std::move(work.context);
}

}  // namespace tervalon
