#pragma once
// The calling thread's stack as the protocol's stack trace: frames oldest first.
#include <nlohmann/json.hpp>

namespace tervalon::crash {

// {"frames": [{"instruction_addr", "function"?, "package"?}, ...]}; function
// names are those the dynamic linker can see, demangled.
nlohmann::json current_stack_trace();

}  // namespace tervalon::crash
