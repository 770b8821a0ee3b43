#pragma once
// Running a task on the GTK main loop from any thread.
#include <functional>

namespace tervalon::shell {

void post_to_main_loop(std::function<void()> task);

}  // namespace tervalon::shell
