#include "platform/shell/main_loop.hpp"

#include <memory>

#include <glib.h>

namespace tervalon::shell {

void post_to_main_loop(std::function<void()> task) {
  using Task = std::function<void()>;
  auto owner = std::make_unique<Task>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      owner.release(), [](gpointer data) { std::unique_ptr<Task>(static_cast<Task*>(data)); });
}

}  // namespace tervalon::shell
