/*
 * Walks the calling thread's stack with glibc's backtrace and turns each address into a JSON
 * frame, adding function and library names where dladdr finds them.
 */
#include "platform/crash/stack_trace.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace tervalon::crash {
namespace {

constexpr int max_frames = 128;

struct FreeDeleter {
  void operator()(char* text) const { std::free(text); }
};

// Names that are not mangled C++, such as `main`, fail to demangle and are returned as they are.
std::string demangled(const char* symbol) {
  int status = 0;
  std::unique_ptr<char, FreeDeleter> name(abi::__cxa_demangle(symbol, nullptr, nullptr, &status));
  return status == 0 && name ? std::string(name.get()) : std::string(symbol);
}

std::string hex_address(const void* address) {
  std::array<char, 2 + 2 * sizeof(void*) + 1> text{};
  std::snprintf(text.data(), text.size(), "0x%zx", reinterpret_cast<std::size_t>(address));
  return text.data();
}

}  // namespace

nlohmann::json current_stack_trace() {
  std::array<void*, max_frames> addresses{};
  const int count = backtrace(addresses.data(), max_frames);
  auto frames = nlohmann::json::array();
  // backtrace puts the innermost call first, so walking backwards gives the oldest first and the
  // frames nearest this function last. On a stack deeper than 128 frames the outermost calls are
  // missing.
  for (int i = count - 1; i >= 0; --i) {
    nlohmann::json frame = {{"instruction_addr", hex_address(addresses[i])}};
    Dl_info info{};
    if (dladdr(addresses[i], &info) != 0) {
      if (info.dli_sname) frame["function"] = demangled(info.dli_sname);
      if (info.dli_fname) frame["package"] = info.dli_fname;
    }
    frames.push_back(std::move(frame));
  }
  return {{"frames", std::move(frames)}};
}

}  // namespace tervalon::crash
