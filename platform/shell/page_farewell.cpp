#include "platform/shell/page_farewell.hpp"

#include <string>

#include "platform/shell/bridge_script.hpp"
#include "platform/shell/gobject_ptr.hpp"

namespace tervalon::shell {

struct PageFarewell::Waiting {
  std::function<void()> close;  // empty once called
  GObjectPtr<GCancellable> cancellable = adopt(g_cancellable_new());
  guint timeout = 0;

  void finish() {
    if (!close) return;
    if (timeout != 0) g_source_remove(timeout);
    timeout = 0;
    g_cancellable_cancel(cancellable.get());
    auto call = std::move(close);
    close = nullptr;
    call();
  }
};

PageFarewell::~PageFarewell() {
  if (!waiting_) return;
  if (waiting_->timeout != 0) g_source_remove(waiting_->timeout);
  waiting_->timeout = 0;
  g_cancellable_cancel(waiting_->cancellable.get());
}

void PageFarewell::begin(WebKitWebView* view, std::chrono::milliseconds bound, std::function<void()> close) {
  if (waiting_) {
    // One word per window: a close asked again while the page hears it waits for the same end.
    if (!waiting_->close) close();
    return;
  }
  waiting_ = std::make_shared<Waiting>();
  waiting_->close = std::move(close);
  using Weak = std::weak_ptr<Waiting>;

  waiting_->timeout = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(bound.count()),
      [](gpointer data) -> gboolean {
        if (auto waiting = static_cast<Weak*>(data)->lock()) {
          waiting->timeout = 0;  // this source ends as it returns
          waiting->finish();
        }
        return G_SOURCE_REMOVE;
      },
      std::make_unique<Weak>(waiting_).release(), [](gpointer data) { std::unique_ptr<Weak>(static_cast<Weak*>(data)); });

  // Run as an async function's body: when the page answers with a promise
  // (saves it still writes), WebKit calls back once that promise settles.
  // WebKit calls back exactly once, cancelled or not: the callback owns its copy.
  const std::string body = "return " + event_script(kWindowClosingChannel, nullptr);
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, waiting_->cancellable.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Weak> weak(static_cast<Weak*>(data));
        GError* error = nullptr;
        if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error)) {
          g_object_unref(value);
        }
        g_clear_error(&error);
        if (auto waiting = weak->lock()) waiting->finish();
      },
      std::make_unique<Weak>(waiting_).release());
}

bool PageFarewell::under_way() const { return waiting_ && waiting_->close; }

}  // namespace tervalon::shell
