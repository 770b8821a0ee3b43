// A page of the app that loads from outside in every way a page can (a
// picture, a style sheet, a preconnect, a frame, a fetch), shown in a real web
// view with the network guard alone (no content policy, no navigation guard):
// nothing connects to a loopback server outside the app, while the app's own
// scheme and the page's data and blob pictures still load; without the guard
// the same page reaches the server, so the page does try.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/shell/network_guard.hpp"
#include "platform/shell/network_rules.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/temp_folder.hpp"

namespace tervalon::shell {
namespace {

struct AppScheme {
  std::string page;
  std::vector<std::string> asked;
};

void answer_app_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto& scheme = *static_cast<AppScheme*>(data);
  const std::string path = webkit_uri_scheme_request_get_path(request);
  scheme.asked.push_back(path);
  const std::string body = path == "/index.html" ? scheme.page : "inside";
  GInputStream* stream = g_memory_input_stream_new_from_data(g_strdup(body.c_str()), static_cast<gssize>(body.size()), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body.size()), "text/html");
  g_object_unref(stream);
}

// Once everything has loaded or failed and the fetch has ended, the title
// tells whether the data and blob pictures showed.
std::string loading_page(const std::string& outside) {
  const std::string gif = "R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";
  return "<!doctype html><title>loading</title>"
         "<link rel='preconnect' href='" + outside + "'>"
         "<link rel='stylesheet' href='" + outside + "/style.css'>"
         "<img src='" + outside + "/picture.png'>"
         "<img src='tervalon://localhost/inside.png'>"
         "<img id='data' src='data:image/gif;base64," + gif + "'>"
         "<img id='blob'>"
         "<iframe src='" + outside + "/frame'></iframe>"
         "<script>"
         "const bytes = Uint8Array.from(atob('" + gif + "'), (c) => c.charCodeAt(0));"
         "document.getElementById('blob').src = URL.createObjectURL(new Blob([bytes], { type: 'image/gif' }));"
         "addEventListener('load', () => fetch('" + outside + "/fetch').catch(() => null).then(() => {"
         "  const shown = (id) => document.getElementById(id).naturalWidth;"
         "  document.title = `done data:${shown('data')} blob:${shown('blob')}`;"
         "}));"
         "</script>";
}

struct Shown {
  std::string title;
  std::vector<std::string> asked;
};

Shown show_loads(const std::string& outside, WebKitUserContentFilter* guard) {
  AppScheme scheme{loading_page(outside), {}};
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(context, "tervalon", answer_app_scheme, &scheme, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (guard) webkit_user_content_manager_add_filter(content, guard);
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, "tervalon://localhost/index.html");
  // A busy machine can take seconds to start the web process: the view runs
  // until the page says it is done, not for a fixed time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string title;
  while (std::chrono::steady_clock::now() < deadline && title.rfind("done", 0) != 0) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(10'000);
    const char* now = webkit_web_view_get_title(view);
    title = now ? now : "";
  }
  gtk_widget_destroy(window);
  g_object_unref(content);
  g_object_unref(context);
  return {title, scheme.asked};
}

// The filter compiled from `rules`, or the reason there is none.
Result<ContentFilterPtr> compiled(const std::string& rules) {
  test_support::TempFolder store;
  std::optional<Result<ContentFilterPtr>> outcome;
  compile_network_guard(store.path(), rules, [&](Result<ContentFilterPtr> guard) { outcome.emplace(std::move(guard)); });
  while (!outcome) g_main_context_iteration(nullptr, TRUE);
  return std::move(*outcome);
}

TEST(NetworkGuard, NothingOfThePageReachesOutsideWhileTheAppsOwnLoadsPass) {
  test_support::LoopbackServer outside;
  auto guard = compiled(network_guard_rules({"tervalon://localhost"}));
  ASSERT_TRUE(guard) << guard.error();
  const auto shown = show_loads(outside.origin(), guard.value().get());
  EXPECT_EQ(shown.title, "done data:1 blob:1");
  EXPECT_NE(std::find(shown.asked.begin(), shown.asked.end(), "/inside.png"), shown.asked.end());
  EXPECT_EQ(outside.connections(), 0);
  EXPECT_TRUE(outside.requests().empty()) << outside.requests().front();
}

TEST(NetworkGuard, TheSamePageWithoutTheGuardReachesOutside) {
  test_support::LoopbackServer outside;
  const auto shown = show_loads(outside.origin(), nullptr);
  EXPECT_EQ(shown.title, "done data:1 blob:1");
  const auto requests = outside.requests();
  for (const char* line : {"GET /picture.png HTTP/1.1", "GET /style.css HTTP/1.1", "GET /frame HTTP/1.1", "GET /fetch HTTP/1.1"}) {
    EXPECT_NE(std::find(requests.begin(), requests.end(), line), requests.end()) << line;
  }
}

TEST(NetworkGuard, RulesThatDoNotCompileAreAnError) {
  const auto guard = compiled("[{\"trigger\": {}}]");
  ASSERT_FALSE(guard);
  EXPECT_NE(guard.error().find("did not compile"), std::string::npos) << guard.error();
}

}  // namespace
}  // namespace tervalon::shell
