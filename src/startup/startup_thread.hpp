#pragma once
// The start-up thread: building the application context needs a large stack,
// so it runs on a thread of its own with 8 MiB while the main thread waits.
#include <functional>
#include <optional>

#include "platform/result.hpp"
#include "platform/shell/context.hpp"

namespace tervalon {

inline constexpr const char* startup_thread_name = "tervalon-start";
inline constexpr std::size_t startup_stack_size = 8 * 1024 * 1024;

// Runs `build` on the start-up thread and waits for it. The error is the
// panic message when the thread cannot be created. An empty context means the
// build panicked: the panic has been reported and printed on that thread.
Result<std::optional<shell::Context>> build_on_startup_thread(std::function<shell::Context()> build);

}  // namespace tervalon
