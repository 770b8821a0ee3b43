/*
 * Builds a top-level window around a web view and handles what happens to its page afterwards:
 * pinches, replacement by another page, the end of its web process, and a close. create() only
 * assembles and connects; the first load waits for open(). The signal handlers share page_loaded_,
 * which decides whether a page has to be reported as gone and whether a close must wait for one.
 * When a process ends, on_process_end() either sets a timer that leads to load_again() or turns
 * the stack to the stopped message, whose button leads there too.
 */
#include "platform/shell/app_window.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/shell/gobject_ptr.hpp"
#include "platform/shell/ipc_protocol.hpp"
#include "platform/shell/ipc_scheme.hpp"
#include "platform/shell/navigation_policy.hpp"
#include "platform/shell/touchpad_pinch.hpp"

namespace tervalon::shell {
namespace {

// A setting that holds "://" is used unchanged; anything else is a path within the app.
// "index.html" and "/index.html" give the same address, because one leading slash is dropped after
// the origin's own slash is added.
std::string start_url(const WindowSettings& settings) {
  if (settings.url.find("://") != std::string::npos) return settings.url;
  std::string url = std::string(kAppOrigin) + "/";
  url += settings.url.rfind('/', 0) == 0 ? settings.url.substr(1) : settings.url;
  return url;
}

// The same page, marked for the interface (ui/shell/app/restartNotice.ts) as
// loaded again after its process ended.
std::string restarted_url(const std::string& url) {
  // The marker belongs to the query, so it has to go in before the fragment: "page#top" becomes
  // "page?restarted#top", and "page?x=1#top" becomes "page?x=1&restarted#top".
  const auto fragment = url.find('#');
  std::string head = url.substr(0, fragment);
  head += head.find('?') == std::string::npos ? "?restarted" : "&restarted";
  return fragment == std::string::npos ? head : head + url.substr(fragment);
}

// Returns null when the data cannot be decoded, after a warning; the caller then leaves the window
// without this icon.
GObjectPtr<GdkPixbuf> load_icon(const Bytes& png) {
  auto loader = adopt(gdk_pixbuf_loader_new());
  GError* error = nullptr;
  if (!gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &error) ||
      !gdk_pixbuf_loader_close(loader.get(), &error)) {
    g_warning("failed to load the default window icon from the application icon resource: %s",
              error ? error->message : "unknown error");
    g_clear_error(&error);
    return nullptr;
  }
  // The loader owns this pixbuf and goes away at the end of the function, so the result needs a
  // reference of its own.
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  return pixbuf ? retain(pixbuf) : nullptr;
}

}  // namespace

Result<std::unique_ptr<AppWindow>> AppWindow::create(WebKitWebContext* context, const WindowSettings& settings,
                                                     const std::optional<Bytes>& icon_png,
                                                     const WebViewOptions& options) {
  // The signal handlers below receive this object's raw address. It is allocated on the heap from
  // the start so that the address stays the same when the pointer is returned and stored, and it
  // has to outlive the signals.
  auto self = std::make_unique<AppWindow>();
  self->label_ = settings.label;
  self->page_gone_ = options.page_gone;
  self->allowed_origins_ = options.allowed_origins;

  auto content = adopt(webkit_user_content_manager_new());
  // Injected at document start, so the bridge is in place before the page's own scripts run, and
  // in the top frame only, so embedded frames do not get it.
  auto script = webkit_user_script_new(options.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content.get(), script);
  // The content manager holds its own reference, so the one from the constructor is given back.
  webkit_user_script_unref(script);

  auto web_settings = adopt(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(web_settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(web_settings.get(), FALSE);

  // The context, the content manager and the automation flag are construct-only properties: they
  // must be passed here and cannot be set on an existing view.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content.get(), "settings", web_settings.get(),
                                            "is-controlled-by-automation", options.automation ? TRUE : FALSE,
                                            nullptr));
  if (!view) return fail("failed to create the web view of window " + settings.label);

  // The view carries its own copy of the label, which GLib frees together with the view.
  g_object_set_data_full(G_OBJECT(view), kWindowLabelKey, g_strdup(settings.label.c_str()), g_free);

  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  self->window_ = window;
  self->view_ = view;
  gtk_window_set_title(window, settings.title.c_str());
  gtk_window_set_default_size(window, settings.width, settings.height);
  // One positive limit is enough to set the hints; the other axis then keeps its value from the
  // settings, for example 0 for no minimum height.
  if (settings.min_width > 0 || settings.min_height > 0) {
    GdkGeometry limits{};
    limits.min_width = settings.min_width;
    limits.min_height = settings.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(window, settings.resizable);
  gtk_window_set_decorated(window, settings.decorations);
  if (settings.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (icon_png) {
    if (auto icon = load_icon(*icon_png)) gtk_window_set_icon(window, icon.get());
  }

  keep_navigations_in_app(view, self->allowed_origins_);
  // The engine would magnify the whole page on a touchpad pinch; the page zooms its own content instead.
  g_signal_connect(view, "event", G_CALLBACK(+[](GtkWidget*, GdkEvent* event, gpointer data) -> gboolean {
    if (event->type != GDK_TOUCHPAD_PINCH) return FALSE;
    auto& self = *static_cast<AppWindow*>(data);
    const GdkEventTouchpadPinch& pinch = event->touchpad_pinch;
    // A new gesture starts its own measurement, so the scale of the previous pinch does not leak
    // into the first step.
    if (pinch.phase == GDK_TOUCHPAD_GESTURE_PHASE_BEGIN) self.pinch_.begin();
    // A cancelled gesture sends no further zoom. Whatever the delta, the handler returns TRUE,
    // which keeps the event from the engine's own magnification.
    const double delta = pinch.phase == GDK_TOUCHPAD_GESTURE_PHASE_CANCEL ? 0.0 : self.pinch_.step(pinch.scale);
    if (delta != 0.0) self.evaluate_script(pinch_wheel_script(pinch.x, pinch.y, delta));
    return TRUE;
  }), self.get());
  // A web process that ends leaves a blank window behind: load the app again,
  // with a word to the reader. Nothing is lost: what the page had saved is in
  // the store. A process that keeps ending (the page itself brings it down,
  // or memory stays short) is restarted a few times only; the window then
  // says so and waits for the reader.
  self->restart_url_ = restarted_url(start_url(settings));
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                     auto& self = *static_cast<AppWindow*>(data);
                     g_warning("the web process of window %s ended (%s)", self.label_.c_str(),
                               reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                               : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit"
                                                                                    : "terminated");
                     // Cleared before the restart so that the load which follows does not report
                     // the same page as gone a second time. It also lets hold_close() close at
                     // once while no page is there.
                     self.page_loaded_ = false;
                     if (self.page_gone_) self.page_gone_();
                     // An end requested through the WebKit API is deliberate, so it is reported to
                     // the listener but neither counted nor followed by a restart.
                     if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
                     self.on_process_end();
                   }),
                   self.get());
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto& self = *static_cast<AppWindow*>(data);
                     if (event != WEBKIT_LOAD_STARTED) return;
                     // The first load finds the flag false and reports nothing; a later one finds
                     // it true, so the page being replaced is reported before the new one takes
                     // its place.
                     if (self.page_loaded_ && self.page_gone_) self.page_gone_();
                     self.page_loaded_ = true;
                   }),
                   self.get());
  // The window's content: the web view, or the message that replaces it.
  auto* pages = gtk_stack_new();
  self->pages_ = GTK_STACK(pages);
  gtk_stack_add_named(self->pages_, GTK_WIDGET(view), "view");
  gtk_stack_add_named(self->pages_, self->build_stopped_page(), "stopped");
  gtk_container_add(GTK_CONTAINER(window), pages);
  // A waiting restart holds a raw pointer to this object and would load into a view that no longer
  // exists, so it is dropped with the view.
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<AppWindow*>(data)->cancel_restart();
                   }),
                   self.get());
  // window.close() of the page, or the automation session ending, closes the window.
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_window_close), window);
  // TRUE keeps GTK from destroying the window now; FALSE lets its default handler do so.
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     return static_cast<AppWindow*>(data)->hold_close() ? TRUE : FALSE;
                   }),
                   self.get());

  if (settings.maximized) gtk_window_maximize(window);
  if (settings.fullscreen) gtk_window_fullscreen(window);
  self->start_url_ = start_url(settings);
  if (settings.visible) {
    // Showing everything includes the hidden "stopped" page: a GtkStack only switches to a child
    // that is itself visible.
    gtk_widget_show_all(GTK_WIDGET(window));
    if (settings.focus) gtk_widget_grab_focus(GTK_WIDGET(view));
  }
  return self;
}

void AppWindow::open(WebKitUserContentFilter* network_guard) const {
  webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(view_), network_guard);
  webkit_web_view_load_uri(view_, start_url_.c_str());
}

// A close the reader asked for (the window's close button, the page's
// window.close(), the automation session's end): the window goes from the
// screen at once, and is destroyed once its page has heard that it closes.
bool AppWindow::hold_close() {
  // A second close request while the first is being handled is swallowed, so the farewell is not
  // begun twice.
  if (farewell_.under_way()) return true;
  if (!page_loaded_) return false;  // no page to tell (its process ended): close at once
  gtk_widget_hide(GTK_WIDGET(window_));
  // Destroying the window directly raises no delete-event, so hold_close() is not asked again. The
  // callback captures only the window pointer, by value.
  farewell_.begin(view_, kFarewellBound, [window = window_] { gtk_widget_destroy(GTK_WIDGET(window)); });
  return true;
}

void AppWindow::on_process_end() {
  // Drops a restart that is still waiting, so at most one timer exists and its id is the one
  // stored.
  cancel_restart();
  const auto decision = restarts_.on_process_end(PageRestarts::Clock::now());
  if (!decision.restart) {
    g_warning("the web process of window %s keeps ending: the window waits for the reader", label_.c_str());
    gtk_stack_set_visible_child_name(pages_, "stopped");
    return;
  }
  // Never from inside the signal: WebKit is still taking the ended process down.
  restart_source_ = g_timeout_add(static_cast<guint>(decision.delay.count()), +[](gpointer data) -> gboolean {
    auto& self = *static_cast<AppWindow*>(data);
    // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first; otherwise a later
    // cancel_restart() would try to remove a source that is gone.
    self.restart_source_ = 0;
    self.load_again();
    return G_SOURCE_REMOVE;
  }, this);
}

void AppWindow::load_again() {
  // After the stopped message the view has to be brought back to the front; after a timed restart
  // it is already there and this changes nothing.
  gtk_stack_set_visible_child_name(pages_, "view");
  webkit_web_view_load_uri(view_, restart_url_.c_str());
}

void AppWindow::cancel_restart() {
  if (restart_source_ != 0) g_source_remove(restart_source_);
  restart_source_ = 0;
}

GtkWidget* AppWindow::build_stopped_page() {
  auto* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_halign(page, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(page, GTK_ALIGN_CENTER);
  auto* message = gtk_label_new(kStoppedMessage);
  gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(message), 50);
  gtk_label_set_justify(GTK_LABEL(message), GTK_JUSTIFY_CENTER);
  auto* again = gtk_button_new_with_label(kTryAgain);
  gtk_widget_set_halign(again, GTK_ALIGN_CENTER);
  g_signal_connect(again, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                     auto& self = *static_cast<AppWindow*>(data);
                     // The reader's request wipes the record of earlier ends before loading, so
                     // those do not count against the new attempt.
                     self.restarts_.clear();
                     self.load_again();
                   }),
                   this);
  gtk_box_pack_start(GTK_BOX(page), message, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(page), again, FALSE, FALSE, 0);
  return page;
}

// Runs in the page's default script world, so the script sees the page's own globals. No callback
// is given: the result and any script error go unheard.
void AppWindow::evaluate_script(const std::string& script) const {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace tervalon::shell
