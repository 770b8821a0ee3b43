// A window's close told to its page first, in a real web view with the real
// bridge: the close comes as soon as the page has heard it; a page that cannot
// answer (busy, or its process gone) never holds it past the bound; a
// farewell let go before its end never closes anything.
#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/shell/bridge_script.hpp"
#include "platform/shell/page_farewell.hpp"

namespace tervalon::shell {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Runs the main loop until `done` holds or a minute has passed (a busy
// machine can take seconds to start a web process); whether `done` held.
template <typename Done>
bool spin_until(Done done) {
  const auto deadline = Clock::now() + 60s;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5'000);
  }
  return true;
}

// The page writes in its title that it heard the window close.
const std::string kListeningPage = "<!doctype html><title>listening</title><script>window.__TERVALON_IPC__.listen('" +
                                   std::string(kWindowClosingChannel) +
                                   "', () => { document.title = 'heard'; });</script>";

// The page answers with the saves it still writes: a promise that settles
// when `window.saved` is called, or never.
const std::string kSavingPage = "<!doctype html><title>listening</title><script>window.__TERVALON_IPC__.listen('" +
                                std::string(kWindowClosingChannel) +
                                "', () => new Promise((done) => {  document.title = 'saving'; window.saved = done; }));</script>";

class PageView {
 public:
  PageView() {
    auto* content = webkit_user_content_manager_new();
    auto* script = webkit_user_script_new(bridge_script(new_invoke_key()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    context_ = webkit_web_context_new_ephemeral();
    view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content, nullptr));
    g_object_unref(content);
    window_ = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
  }
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;
  ~PageView() {
    webkit_web_view_terminate_web_process(view_);
    gtk_widget_destroy(window_);
    g_object_unref(context_);
  }

  WebKitWebView* view() const { return view_; }
  std::string title() const {
    const char* title = webkit_web_view_get_title(view_);
    return title ? title : "";
  }
  bool show_listening_page(const std::string& html = kListeningPage) {
    webkit_web_view_load_html(view_, html.c_str(), "http://localhost/");
    return spin_until([this] { return title() == "listening" && !webkit_web_view_is_loading(view_); });
  }
  // Keeps the page's one thread busy for good: nothing sent to it is answered.
  void make_busy() {
    webkit_web_view_evaluate_javascript(view_, "for (;;) {}", -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  void run(const char* script) {
    webkit_web_view_evaluate_javascript(view_, script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  // Waits until the page has run everything sent to it before.
  bool settle() {
    bool answered = false;
    webkit_web_view_evaluate_javascript(
        view_, "1", -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
            g_object_unref(value);
          }
          *static_cast<bool*>(data) = true;
        },
        &answered);
    return spin_until([&] { return answered; });
  }

 private:
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* view_ = nullptr;  // owned by the window
  GtkWidget* window_ = nullptr;
};

// When the farewell closed the window, and how many times.
struct Closes {
  int count = 0;
  Clock::time_point at{};
  std::function<void()> recorder() {
    return [this] {
      count += 1;
      at = Clock::now();
    };
  }
};

TEST(PageFarewell, TheWindowClosesAsSoonAsItsPageHasHeard) {
  PageView page;
  ASSERT_TRUE(page.show_listening_page());
  PageFarewell farewell;
  Closes closes;
  const auto asked = Clock::now();
  // A bound far past anything the page needs: the close that comes is the page's answer.
  farewell.begin(page.view(), 600s, closes.recorder());
  EXPECT_TRUE(farewell.under_way());
  ASSERT_TRUE(spin_until([&] { return closes.count > 0; }));
  EXPECT_FALSE(farewell.under_way());
  EXPECT_LT(closes.at - asked, 60s);
  EXPECT_TRUE(spin_until([&] { return page.title() == "heard"; })) << page.title();
  ASSERT_TRUE(page.settle());
  EXPECT_EQ(closes.count, 1);
}

TEST(PageFarewell, TheCloseWaitsForThePagesSavesAndNoLongerThanTheBound) {
  PageView page;
  ASSERT_TRUE(page.show_listening_page(kSavingPage));
  PageFarewell farewell;
  Closes closes;
  farewell.begin(page.view(), 600s, closes.recorder());
  ASSERT_TRUE(spin_until([&] { return page.title() == "saving"; })) << page.title();
  ASSERT_TRUE(page.settle());
  EXPECT_EQ(closes.count, 0);
  EXPECT_TRUE(farewell.under_way());
  page.run("window.saved()");
  ASSERT_TRUE(spin_until([&] { return closes.count > 0; }));
  EXPECT_EQ(closes.count, 1);

  // Saves that never end hold the close to the bound only.
  PageView stuck;
  ASSERT_TRUE(stuck.show_listening_page(kSavingPage));
  PageFarewell bounded;
  Closes late;
  bounded.begin(stuck.view(), 300ms, late.recorder());
  ASSERT_TRUE(spin_until([&] { return late.count > 0; }));
  EXPECT_EQ(stuck.title(), "saving");
}

TEST(PageFarewell, APageThatCannotAnswerHoldsTheCloseNoLongerThanTheBound) {
  struct Case {
    const char* page;
    void (*silence)(PageView&);
  };
  const Case cases[] = {
      {"busy", [](PageView& page) { page.make_busy(); }},
      {"whose process is gone", [](PageView& page) { webkit_web_view_terminate_web_process(page.view()); }},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.page);
    PageView page;
    ASSERT_TRUE(page.show_listening_page());
    each.silence(page);
    PageFarewell farewell;
    Closes closes;
    const auto asked = Clock::now();
    farewell.begin(page.view(), 300ms, closes.recorder());
    ASSERT_TRUE(spin_until([&] { return closes.count > 0; }));
    EXPECT_LT(closes.at - asked, 30s);
    EXPECT_FALSE(farewell.under_way());
  }
}

TEST(PageFarewell, AFarewellLetGoBeforeItsEndClosesNothing) {
  PageView page;
  ASSERT_TRUE(page.show_listening_page());
  Closes closes;
  {
    PageFarewell farewell;
    farewell.begin(page.view(), 100ms, closes.recorder());
  }
  // The page has answered the word, and the bound has passed.
  ASSERT_TRUE(page.settle());
  EXPECT_TRUE(spin_until([until = Clock::now() + 300ms] { return Clock::now() > until; }));
  EXPECT_EQ(closes.count, 0);
}

}  // namespace
}  // namespace tervalon::shell
