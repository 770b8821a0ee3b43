// The panic convention: report the scrubbed event, flush, print, exit 101.
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <shared_mutex>

#include "platform/crash/crash.hpp"
#include "platform/crash/panic_capture.hpp"
#include "platform/crash/stack_trace.hpp"

namespace tervalon::crash {
namespace {

constexpr std::chrono::milliseconds panic_flush_timeout{2000};

// The process-wide panic capture: the client that panics are reported to.
// Reports hold the lock shared, so a client cannot go away under one.
std::shared_mutex capture_lock;
Client* capture_client = nullptr;

// Set while this thread reports: a panic inside the report only prints.
thread_local bool reporting = false;

std::string current_thread_name() {
  if (gettid() == getpid()) return "main";
  std::array<char, 16> name{};
  if (pthread_getname_np(pthread_self(), name.data(), name.size()) == 0 && name[0] != '\0') return name.data();
  return "<unnamed>";
}

Event panic_event(std::string_view message, std::string_view thread_name) {
  const auto thread_id = static_cast<long>(gettid());
  nlohmann::json exception = {
      {"type", "panic"},
      {"value", std::string(message)},
      {"mechanism", {{"type", "panic"}, {"handled", false}}},
      {"stacktrace", current_stack_trace()},
      {"thread_id", thread_id},
  };
  nlohmann::json thread = {
      {"id", thread_id}, {"name", std::string(thread_name)}, {"current", true}, {"crashed", true}};
  return {
      {"level", "fatal"},
      {"exception", {{"values", nlohmann::json::array({std::move(exception)})}}},
      {"threads", {{"values", nlohmann::json::array({std::move(thread)})}}},
  };
}

void send_panic(std::string_view message, std::string_view thread_name) {
  std::shared_lock lock(capture_lock);
  if (!capture_client) return;
  try {
    capture_client->capture(panic_event(message, thread_name));
  } catch (const std::exception&) {
    return;  // out of memory while building the event: the message is still printed
  }
  capture_client->flush(panic_flush_timeout);
}

[[noreturn]] void on_terminate() {
  std::string message = "terminate called without an active exception";
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      message = error.what();
    } catch (...) {
      message = "uncaught exception of unknown type";
    }
  }
  panic(message);
}

}  // namespace

void install_panic_capture(Client& client) {
  {
    std::unique_lock lock(capture_lock);
    capture_client = &client;
  }
  std::set_terminate(on_terminate);
}

void release_panic_capture(const Client& client) {
  std::unique_lock lock(capture_lock);
  if (capture_client == &client) capture_client = nullptr;
}

void report_panic(std::string_view message) {
  const std::string thread_name = current_thread_name();
  if (!reporting) {
    reporting = true;
    send_panic(message, thread_name);
    reporting = false;
  }
  const std::string line = "thread '" + thread_name + "' panicked: " + std::string(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void panic(std::string_view message) {
  report_panic(message);
  std::fflush(stdout);
  std::_Exit(panic_exit_status);
}

}  // namespace tervalon::crash
