// A page of the app with frames that try to leave it (a frame's address, a
// refresh in a frame, a frame sent away by the page), shown in a real web
// view: with the guard no request reaches a loopback server outside the
// app, while the frame that stays in the app still loads; without the guard
// the same page reaches the server, so the page does try.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/shell/navigation_policy.hpp"
#include "tests/support/loopback_server.hpp"

namespace tervalon::shell {
namespace {

using OutsideServer = test_support::LoopbackServer;

struct AppPages {
  std::string page;
  std::vector<std::string> asked;  // paths of the app's scheme that the view asked for
};

void answer_app_page(WebKitURISchemeRequest* request, gpointer data) {
  auto& pages = *static_cast<AppPages*>(data);
  const std::string path = webkit_uri_scheme_request_get_path(request);
  pages.asked.push_back(path);
  const std::string body = path == "/index.html" ? pages.page : "<!doctype html><p>inside</p>";
  GInputStream* stream = g_memory_input_stream_new_from_data(g_strdup(body.c_str()), static_cast<gssize>(body.size()), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body.size()), "text/html");
  g_object_unref(stream);
}

std::string test_page(const std::string& outside) {
  return "<!doctype html><title>app</title>"
         "<iframe id='inside' src='tervalon://localhost/inside.html'></iframe>"
         "<iframe src='" + outside + "/frame'></iframe>"
         "<iframe srcdoc=\"<meta http-equiv='refresh' content='0; url=" + outside + "/refresh'>\"></iframe>"
         "<iframe id='sent' src='about:blank'></iframe>"
         "<script>setTimeout(() => { document.getElementById('sent').src = '" + outside + "/sent'; }, 100);</script>";
}

// Shows the page in a fresh view (guarded or not) until `done` holds or the
// deadline passes; what the app's scheme was asked for. A busy machine can
// take seconds to start the web process, so the view runs until the page has
// done what the test waits for rather than for a fixed time.
template <typename Done>
std::vector<std::string> show(const std::string& outside, bool guarded, Done done) {
  AppPages pages{test_page(outside), {}};
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(context, "tervalon", answer_app_page, &pages, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  if (guarded) keep_navigations_in_app(view, {"tervalon://localhost"});
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, "tervalon://localhost/index.html");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline && !done(pages, view)) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(10'000);
  }
  gtk_widget_destroy(window);
  g_object_unref(context);
  return pages.asked;
}

bool asked_for(const AppPages& pages, const std::string& path) {
  return std::find(pages.asked.begin(), pages.asked.end(), path) != pages.asked.end();
}

TEST(NavigationPolicy, NoFrameOfTheAppLeavesIt) {
  OutsideServer outside;
  // Once the page has loaded with its inside frame, the frames that try to
  // leave have a second more than they need (the page sends one away after 100 ms).
  std::optional<std::chrono::steady_clock::time_point> loaded;
  const auto asked = show(outside.origin(), true, [&](const AppPages& pages, WebKitWebView* view) {
    if (!loaded && asked_for(pages, "/inside.html") && !webkit_web_view_is_loading(view)) loaded = std::chrono::steady_clock::now();
    return loaded && std::chrono::steady_clock::now() - *loaded > std::chrono::seconds(1);
  });
  EXPECT_TRUE(loaded.has_value()) << "the page never finished loading";
  EXPECT_TRUE(asked_for({"", asked}, "/inside.html")) << "a frame in the app still loads";
  EXPECT_TRUE(outside.requests().empty()) << outside.requests().front();
}

TEST(NavigationPolicy, TheSamePageWithoutTheGuardReachesOutside) {
  OutsideServer outside;
  show(outside.origin(), false, [&](const AppPages&, WebKitWebView*) { return outside.requests().size() >= 2; });
  const auto requests = outside.requests();
  EXPECT_GE(requests.size(), 2u);
}

}  // namespace
}  // namespace tervalon::shell

