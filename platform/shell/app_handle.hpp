#pragma once
// What the running application offers to plugins and commands. Implemented by
// the GTK shell; tests provide their own.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "platform/shell/invocation.hpp"
#include "platform/shell/plugin.hpp"

namespace tervalon::runtime {
class Runtime;
}

namespace tervalon::shell {

class FileScope;
struct Folders;
class ResourceTable;

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual runtime::Runtime& runtime() = 0;
  // The per-user folders ($APPDATA, $APPLOCALDATA, ...), created 0700 on use.
  virtual const Folders& folders() const = 0;
  // The file scope of the fs plugin; the dialogs add picked paths to it.
  virtual FileScope& file_scope() = 0;
  // Registers a plugin on the running application (the setup hook uses it).
  virtual Result<void> register_plugin(PluginPtr plugin) = 0;
  // Sends an event to the page (any thread): channel name and a JSON value.
  virtual void emit(std::string_view channel, const Json& payload) = 0;
  // The top-level window as an opaque native pointer (GtkWindow*), for dialogs.
  virtual void* native_window() = 0;
  // Asks the first window to take the keyboard focus. Any thread may ask: the
  // request is posted to the main loop and nobody waits for it. Without a
  // window nothing happens.
  virtual void focus_window() const {}
  // The table of host objects the page holds by id and releases with
  // `plugin:resources|close` (the updater's offers and packages); null when
  // the application keeps none.
  virtual std::shared_ptr<ResourceTable> resource_table() { return nullptr; }
  // Calls `listener` on the main thread each time a window's page goes: its
  // web process ended, or another page replaced it. What a page asked for and
  // never took (a copy it was importing) can then be let go.
  virtual void on_page_gone(std::function<void()> listener) { (void)listener; }
};

}  // namespace tervalon::shell
