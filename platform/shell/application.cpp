/*
 * Assembles the application from a Builder's parts and runs it until its last window is destroyed.
 * build() prepares folders, GTK and plugins and can still return an error; run() then enters the
 * main loop, where on_ready() makes the web context and the windows. The network filter compiles
 * alongside, and open_windows_when_guarded() joins the two strands so that pages load only once
 * both are finished. Windows, plugins and listeners belong to the main thread, while emit() and
 * focus_window() post their work there.
 */
#include "platform/shell/application.hpp"

#include <cstdio>
#include <mutex>
#include <optional>

#include <unistd.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/crash/crash.hpp"
#include "platform/folders.hpp"
#include "platform/plugins/plugins.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/app_window.hpp"
#include "platform/shell/asset_scheme.hpp"
#include "platform/shell/bridge_script.hpp"
#include "platform/shell/file_scope.hpp"
#include "platform/shell/gobject_ptr.hpp"
#include "platform/shell/ipc_door.hpp"
#include "platform/shell/ipc_protocol.hpp"
#include "platform/shell/ipc_scheme.hpp"
#include "platform/shell/main_loop.hpp"
#include "platform/shell/network_guard.hpp"
#include "platform/shell/network_rules.hpp"
#include "platform/shell/resource_table.hpp"
#include "platform/shell/software_painting.hpp"
#include "platform/shell/system_languages.hpp"
#include "platform/shell/web_process_start.hpp"

namespace tervalon::shell {
namespace {

// The page reads navigator.languages to choose the interface's language.
void set_reader_languages(WebKitWebContext* context) {
  std::vector<std::string_view> names;
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) names.emplace_back(*name);
  const auto tags = language_tags(names);
  // With no usable tag the engine keeps its own default languages.
  if (tags.empty()) return;
  // The list borrows its pointers from tags, which must stay alive until the call below, and
  // WebKit expects a null entry at its end.
  std::vector<const gchar*> list;
  for (const auto& tag : tags) list.push_back(tag.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, list.data());
}

// Parses "1.1.2" for the automation session's application info.
std::array<guint64, 3> version_numbers(const std::string& version) {
  // Parts that are absent stay 0, so "2.5" gives 2, 5, 0. For "1.1.2" the start moves from 0 to 2
  // to 4, just past each dot, and g_ascii_strtoull stops by itself at the first character that is
  // not a digit.
  std::array<guint64, 3> numbers{};
  std::size_t at = 0;
  for (auto& number : numbers) {
    if (at >= version.size()) break;
    number = g_ascii_strtoull(version.c_str() + at, nullptr, 10);
    const auto dot = version.find('.', at);
    at = dot == std::string::npos ? version.size() : dot + 1;
  }
  return numbers;
}

class Application final : public AppHandle {
 public:
  Application(Context context, SetupHook setup, CommandHandler handler, SideRoadStarter side_road,
              RunOptions options)
      : context_(std::move(context)),
        setup_(std::move(setup)),
        side_road_starter_(std::move(side_road)),
        options_(options),
        door_(context_.permissions),
        endpoint_{door_, new_invoke_key(), {std::string(kAppOrigin)}, this, AnswerTurns()} {
    door_.set_app_handler(std::move(handler));
    // This one list serves several checks: the door's endpoint, the origins that windows may
    // navigate within, and the start of the network guard's list. An origin added here is accepted
    // by all of them.
    if (!context_.dev_server_origin.empty()) endpoint_.trusted_origins.push_back(context_.dev_server_origin);
  }

  Result<void> build(std::vector<PluginPtr> registered) {
    // Asked first and kept as a future, so the answer can be worked out while the rest is set up;
    // create_web_context() passes it on.
    software_gl_ = ask_whether_gl_is_software();
    auto folders = resolve_folders(context_.identifier);
    if (!folders) return fail(folders.error());
    folders_ = std::move(folders.value());
    // The scope needs the resolved folders, hence the optional. It must be filled before plugins
    // are registered, since they receive this application on initialisation and file_scope()
    // dereferences it unchecked.
    file_scope_.emplace(folders_);
    // The window class that the desktop entry names (StartupWMClass).
    g_set_prgname("tervalon");
    g_set_application_name(context_.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return fail("failed to initialise GTK: cannot open the display");

    // The built-in plugins go first, so when a supplied plugin repeats one of their names, the
    // supplied one is refused and build() fails.
    std::vector<PluginPtr> plugins;
    plugins.push_back(plugins::make_path_plugin());
    plugins.push_back(plugins::make_resources_plugin(resources_));
    plugins.push_back(plugins::make_app_plugin(context_.package.name, context_.package.version));
    for (auto& plugin : registered) plugins.push_back(std::move(plugin));
    for (auto& plugin : plugins) {
      if (auto added = register_plugin(std::move(plugin)); !added) return added;
    }
    return {};
  }

  [[noreturn]] void run() {
    // Runs once the loop is turning, ahead of ordinary idle work, so window creation and anything
    // it posts happen inside the running loop.
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer data) -> gboolean {
          static_cast<Application*>(data)->on_ready();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    gtk_main();
    // The process ends here, inside the loop's frame: nothing below it unwinds.
    std::fflush(nullptr);
    _exit(0);
  }

  runtime::Runtime& runtime() override {
    // The worker threads start at the first request. call_once makes that request possible from
    // several threads at the same time and still creates a single runtime.
    std::call_once(runtime_once_, [this] { runtime_ = std::make_unique<runtime::Runtime>(); });
    return *runtime_;
  }
  const Folders& folders() const override { return folders_; }
  FileScope& file_scope() override { return *file_scope_; }

  // Main thread only, like every plugin's initialisation.
  Result<void> register_plugin(PluginPtr plugin) override {
    if (!plugin) return fail("no plugin given");
    const std::string name(plugin->name());
    // Checked before initialise(), so a duplicate never gets to run its setup. A plugin whose
    // setup fails is likewise not added to the door.
    if (door_.find_plugin(name)) return fail("plugin " + name + " is already registered");
    if (auto ready = plugin->initialise(*this); !ready) {
      return fail("plugin " + name + " failed to initialise: " + ready.error());
    }
    return door_.add_plugin(std::move(plugin));
  }

  void emit(std::string_view channel, const Json& payload) override {
    // The script is built on the calling thread, so the payload need not outlive this call; the
    // window list is touched only on the main loop.
    post_to_main_loop([this, script = event_script(channel, payload)] {
      for (const auto& window : windows_) window->evaluate_script(script);
    });
  }

  void* native_window() override { return windows_.empty() ? nullptr : windows_.front()->window(); }
  void focus_window() const override {
    post_to_main_loop([this] {
      if (!windows_.empty()) gtk_window_present(windows_.front()->window());
    });
  }
  std::shared_ptr<ResourceTable> resource_table() override { return resources_; }
  // Main thread only: commands register from the door, which runs there.
  void on_page_gone(std::function<void()> listener) override { page_gone_listeners_.push_back(std::move(listener)); }

 private:
  void on_ready() {
    // Before the web context: the page's content policy names the road's origin as it is served.
    if (side_road_starter_) {
      auto road = side_road_starter_(*this);
      // A road that fails to start is not fatal: side_road_ stays empty, and the code below then
      // leaves its origin out and gives the page a null.
      if (road) side_road_ = std::move(road).value();
      else g_warning("the page reads book bytes through the door alone: %s", road.error().c_str());
    }
    // The guard compiles on the engine's own thread while the web context and
    // the windows are made: once they are, it is often ready.
    compile_guard();
    auto context = create_web_context();
    // This runs from a loop callback, with no caller to hand an error to, so failures from here on
    // end in a panic.
    if (!context) crash::panic("failed to create the web view: " + context.error());
    web_context_ = std::move(context.value());

    const std::string road_json =
        side_road_ ? Json{{"origin", side_road_->origin}, {"key", side_road_->key}}.dump() : std::string("null");
    const WebViewOptions view_options{bridge_script(endpoint_.invoke_key, road_json), endpoint_.trusted_origins,
                                      options_.automation, [this] {
                                        // The list is read at the time of the call, so listeners
                                        // added later by the setup hook or by a command are called
                                        // too.
                                        for (const auto& listener : page_gone_listeners_) listener();
                                      }};
    for (const auto& settings : context_.windows) {
      if (!settings.create) continue;
      auto window = AppWindow::create(web_context_.get(), settings, context_.window_icon_png, view_options);
      if (!window) crash::panic("failed to create window " + settings.label + ": " + window.error());
      g_signal_connect(window.value()->window(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto& self = *static_cast<Application*>(data);
                         // When the last window goes, gtk_main() returns and run() ends the
                         // process.
                         if (--self.open_windows_ == 0) gtk_main_quit();
                       }),
                       this);
      ++open_windows_;
      windows_.push_back(std::move(window.value()));
    }
    if (setup_) {
      if (auto done = setup_(*this); !done) crash::panic("failed to run the setup hook: " + done.error());
    }
    // Set after the setup hook, so even a guard that was ready early cannot let a page load before
    // that hook has finished.
    windows_made_ = true;
    open_windows_when_guarded();
  }

  // The windows exist before the guard (an automation session attaches to
  // them at once) but load their first page only with the guard in place.
  void open_windows_when_guarded() {
    // Called at the end of on_ready() and again when the guard arrives. Whichever comes first
    // finds the other condition unmet and returns; the second one opens the windows.
    if (!windows_made_ || !network_guard_) return;
    for (const auto& window : windows_) window->open(network_guard_.get());
  }

  // The app's own origins and door, the development server with its socket,
  // and the outside origins of the build: nothing else is ever loaded.
  void compile_guard() {
    std::vector<std::string> origins = endpoint_.trusted_origins;
    origins.emplace_back("ipc://localhost");
    // Reads side_road_, so the road must have been started before the guard is compiled; otherwise
    // its origin would be blocked.
    if (side_road_) origins.push_back(side_road_->origin);
    if (!context_.dev_server_origin.empty()) {
      if (auto origin = network_origin(context_.dev_server_origin); origin && origin->rfind("http", 0) == 0) {
        // Dropping the first four characters keeps the "s" of a secure origin: "http" turns into
        // "ws" and "https" into "wss", with host and port unchanged.
        origins.push_back("ws" + origin->substr(4));
      }
    }
    origins.insert(origins.end(), context_.outside_origins.begin(), context_.outside_origins.end());
    const auto store_dir = folders_.webview_data() / "ContentFilters";
    if (auto made = create_private_dir(store_dir); !made) crash::panic("failed to guard the web view: " + made.error());
    compile_network_guard(store_dir, network_guard_rules(origins), [this](Result<ContentFilterPtr> guard) {
      // Without a guard the windows would stay blank forever, since open() is never reached, so
      // the failure is made fatal.
      if (!guard) crash::panic("failed to guard the web view: " + guard.error());
      network_guard_ = std::move(guard.value());
      open_windows_when_guarded();
    });
  }

  Result<GObjectPtr<WebKitWebContext>> create_web_context() {
    paint_on_processor_without_gpu(software_gl_, options_.automation);
    const auto data_dir = folders_.webview_data();
    if (auto made = create_private_dir(data_dir); !made) return fail(made.error());
    const auto cache_dir = data_dir / "Cache";
    auto manager = adopt(webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                         "base-cache-directory", cache_dir.c_str(), nullptr));
    auto context = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    // WebKit requires the sandbox setting before any web process is started, so it is made here,
    // ahead of the first view.
    webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
    guard_web_process_start();
    set_reader_languages(context.get());
    // Both schemes are registered before a view exists, so the first page can already be served.
    // Calling runtime() here also starts the workers if nothing has done so yet.
    register_asset_scheme(context.get(), context_.assets, runtime(), side_road_ ? side_road_->origin : std::string());
    register_ipc_scheme(context.get(), endpoint_);
    if (options_.automation) {
      webkit_web_context_set_automation_allowed(context.get(), TRUE);
      g_signal_connect(context.get(), "automation-started",
                       G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                         static_cast<Application*>(data)->start_automation(session);
                       }),
                       this);
    }
    return context;
  }

  void start_automation(WebKitAutomationSession* session) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, context_.product_name.c_str());
    const auto version = version_numbers(context_.version);
    webkit_application_info_set_version(info, version[0], version[1], version[2]);
    webkit_automation_session_set_application_info(session, info);
    // The session holds its own reference to the info object.
    webkit_application_info_unref(info);
    // The session drives the window that already exists.
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) {
                       auto& self = *static_cast<Application*>(data);
                       // The view returned must have been created as controlled by automation,
                       // which create() does from the same option. With no window yet the answer
                       // is null.
                       return self.windows_.empty() ? static_cast<WebKitWebView*>(nullptr)
                                                    : self.windows_.front()->view();
                     }),
                     this);
  }

  Context context_;
  SetupHook setup_;
  SideRoadStarter side_road_starter_;
  std::optional<SideRoad> side_road_;
  RunOptions options_;
  // Must stay declared before endpoint_, which is built from it: members are initialised in
  // declaration order.
  IpcDoor door_;
  IpcEndpoint endpoint_;
  Folders folders_;
  std::optional<FileScope> file_scope_;
  // Shared by the resources plugin and the plugins that hand out ids (the updater).
  std::shared_ptr<ResourceTable> resources_ = std::make_shared<ResourceTable>();
  std::once_flag runtime_once_;
  std::unique_ptr<runtime::Runtime> runtime_;
  ContentFilterPtr network_guard_;
  bool windows_made_ = false;
  GObjectPtr<WebKitWebContext> web_context_;
  std::future<bool> software_gl_;
  std::vector<std::unique_ptr<AppWindow>> windows_;
  // Counted apart from windows_, which keeps its entries after their GTK windows are destroyed.
  int open_windows_ = 0;
  std::vector<std::function<void()>> page_gone_listeners_;
};

}  // namespace

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::plugin(PluginPtr plugin) {
  // Plugins are registered in the order they were added here, after the built-in ones.
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  invoke_handler_ = std::move(handler);
  return *this;
}

Builder& Builder::side_road(SideRoadStarter starter) {
  side_road_ = std::move(starter);
  return *this;
}

// Consumes the builder, whose parts are moved out. It returns only when build() fails, with that
// error; otherwise the process ends inside app->run().
Result<void> Builder::run(Context context, RunOptions options) && {
  // Lives until the process ends inside run(); never destroyed on success.
  auto app = std::make_unique<Application>(std::move(context), std::move(setup_), std::move(invoke_handler_),
                                           std::move(side_road_), options);
  if (auto built = app->build(std::move(plugins_)); !built) return built;
  app->run();
}

}  // namespace tervalon::shell
