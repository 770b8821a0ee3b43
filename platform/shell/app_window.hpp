#pragma once
// One window of the configuration with its web view: size limits, icon,
// the injected bridge, refusal of navigations away from the app and of loads
// from origins the build does not name, touchpad pinches handed to the page,
// the app loaded again when the web process ends, a close that the page
// hears first, and the automation hooks of the end-to-end tests.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/result.hpp"
#include "platform/shell/context.hpp"
#include "platform/shell/page_farewell.hpp"
#include "platform/shell/page_restarts.hpp"
#include "platform/shell/touchpad_pinch.hpp"

namespace tervalon::shell {

struct WebViewOptions {
  std::string bridge_script;
  std::vector<std::string> allowed_origins;  // main-frame navigations may stay within these
  bool automation = false;
  std::function<void()> page_gone;  // the window's page went (see AppHandle::on_page_gone)
};

// Lives as long as the application; GTK owns the widgets.
class AppWindow {
 public:
  static Result<std::unique_ptr<AppWindow>> create(WebKitWebContext* context, const WindowSettings& settings,
                                                   const std::optional<Bytes>& icon_png, const WebViewOptions& options);
  AppWindow() = default;
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  void evaluate_script(const std::string& script) const;
  // Puts the network guard into the view, then loads the window's first page:
  // the view loads nothing before it has the guard.
  void open(WebKitUserContentFilter* network_guard) const;

  // What the window shows once its page has ended too often.
  static constexpr const char* kStoppedMessage =
      "The app stopped unexpectedly several times, so it was not loaded again. Your saved work is safe.";
  static constexpr const char* kTryAgain = "Try again";
  // How long a closed window waits, hidden, for its page to hear that it closes.
  static constexpr std::chrono::milliseconds kFarewellBound{1000};

 private:
  void on_process_end();
  void load_again();
  void cancel_restart();
  bool hold_close();
  GtkWidget* build_stopped_page();

  std::string label_;
  std::string start_url_;
  std::vector<std::string> allowed_origins_;
  GtkWindow* window_ = nullptr;    // owned by GTK's toplevel list until destroyed
  WebKitWebView* view_ = nullptr;  // owned by the window
  PinchAsWheel pinch_;
  GtkStack* pages_ = nullptr;  // the view, or the message that stands in for it; owned by the window
  std::string restart_url_;
  std::function<void()> page_gone_;
  bool page_loaded_ = false;  // a page was loaded before: the next load replaces it
  PageRestarts restarts_;
  guint restart_source_ = 0;  // a restart waiting for its pause to pass
  PageFarewell farewell_;
};

}  // namespace tervalon::shell
