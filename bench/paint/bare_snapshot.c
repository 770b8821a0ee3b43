// WebKit's own snapshot of a web view (webkit_web_view_get_snapshot) in a bare
// GtkWindow, in the painting mode the environment sets (WEBKIT_* variables):
// a trivial page left at rest, then three snapshots of the visible part, each
// with its time or its error. No code of the app's.
//
//   bare-snapshot
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char page[] = "<!doctype html><html><head><meta "
                           "charset=\"utf-8\"><title>Bare</title></head>"
                           "<body><h1>Library</h1><p>A trivial page at "
                           "rest.</p></body></html>";

enum { snapshots = 3 };
static int taken;
static gint64 asked;

static void answer_page(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  GInputStream *stream =
      g_memory_input_stream_new_from_data(page, sizeof page - 1, NULL);
  webkit_uri_scheme_request_finish(request, stream, sizeof page - 1,
                                   "text/html");
  g_object_unref(stream);
}

static gboolean ask(gpointer view);

static void answered(GObject *view, GAsyncResult *result, gpointer data) {
  (void)data;
  GError *error = NULL;
  cairo_surface_t *shot =
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
  double ms = (double)(g_get_monotonic_time() - asked) / 1000.0;
  if (shot) {
    printf("webkit_web_view_get_snapshot: %dx%d in %.0f ms\n",
           cairo_image_surface_get_width(shot),
           cairo_image_surface_get_height(shot), ms);
    cairo_surface_destroy(shot);
  } else {
    printf("webkit_web_view_get_snapshot: failed after %.0f ms: %s\n", ms,
           error->message);
    g_error_free(error);
  }
  if (++taken < snapshots)
    g_timeout_add(200, ask, view);
  else
    gtk_main_quit();
}

static gboolean ask(gpointer view) {
  asked = g_get_monotonic_time();
  webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(view),
                               WEBKIT_SNAPSHOT_REGION_VISIBLE,
                               WEBKIT_SNAPSHOT_OPTIONS_NONE, NULL, answered,
                               NULL);
  return G_SOURCE_REMOVE;
}

static void load_changed(WebKitWebView *view, WebKitLoadEvent event,
                         gpointer data) {
  (void)data;
  // A moment after the load, so that the page is at rest when asked.
  if (event == WEBKIT_LOAD_FINISHED)
    g_timeout_add(500, ask, view);
}

static gboolean give_up(gpointer data) {
  (void)data;
  printf("webkit_web_view_get_snapshot: no answer within 30 s\n");
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext *context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bare", answer_page, NULL,
                                         NULL);
  WebKitWebView *view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, NULL));
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), NULL);
  g_timeout_add_seconds(30, give_up, NULL);
  webkit_web_view_load_uri(view, "bare://localhost/");
  gtk_main();
  g_object_unref(context);
  return 0;
}
