// The least a WebKitGTK window costs: a GtkWindow holding one web view that
// loads a trivial page from a custom scheme, with the web view set up as the
// app's host sets up its own where that changes the cost (its own data
// folders, the sandbox, a single web process, the engine's default
// hardware-acceleration policy). `--automation` lets WebKitWebDriver drive it
// like the app, so that the start benchmark measures both the same way.
//
//   bare-window [--automation]
#include <string.h>
#include <webkit2/webkit2.h>

static const char page[] = "<!doctype html><html><head><meta "
                           "charset=\"utf-8\"><title>Bare</title></head>"
                           "<body><main class=\"bare\"><h1>Library</h1><p>A "
                           "trivial page.</p></main></body></html>";

static void answer_page(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  GInputStream *stream =
      g_memory_input_stream_new_from_data(page, sizeof page - 1, NULL);
  webkit_uri_scheme_request_finish(request, stream, sizeof page - 1,
                                   "text/html");
  g_object_unref(stream);
}

static WebKitWebView *the_view;

static WebKitWebView *automation_view(WebKitAutomationSession *session,
                                      gpointer data) {
  (void)session;
  (void)data;
  return the_view;
}

static void automation_started(WebKitWebContext *context,
                               WebKitAutomationSession *session,
                               gpointer data) {
  (void)context;
  (void)data;
  WebKitApplicationInfo *info = webkit_application_info_new();
  webkit_application_info_set_name(info, "bare-window");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view),
                   NULL);
}

int main(int argc, char **argv) {
  gboolean automation = FALSE;
  for (int i = 1; i < argc; ++i)
    automation |= strcmp(argv[i], "--automation") == 0;
  gtk_init(&argc, &argv);

  // Its own folders under the XDG ones, as the app keeps its web view's data.
  char *data = g_build_filename(g_get_user_data_dir(), "bare-window", NULL);
  char *cache = g_build_filename(g_get_user_cache_dir(), "bare-window", NULL);
  WebKitWebsiteDataManager *manager = webkit_website_data_manager_new(
      "base-data-directory", data, "base-cache-directory", cache, NULL);
  WebKitWebContext *context =
      webkit_web_context_new_with_website_data_manager(manager);
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_register_uri_scheme(context, "bare", answer_page, NULL,
                                         NULL);
  WebKitSecurityManager *security =
      webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started",
                     G_CALLBACK(automation_started), NULL);
  }

  WebKitSettings *settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings,
                                                                FALSE);
  the_view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                   settings, "is-controlled-by-automation", automation, NULL));

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(the_view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  // What closes the view (WebDriver's end of a session, window.close())
  // closes the window, and so the program, as the app's own window does.
  g_signal_connect_swapped(the_view, "close", G_CALLBACK(gtk_widget_destroy),
                           window);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(the_view, "bare://localhost/");
  gtk_main();

  g_object_unref(settings);
  g_object_unref(context);
  g_object_unref(manager);
  g_free(cache);
  g_free(data);
  return 0;
}
