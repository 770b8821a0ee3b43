// A GTK module that the host tests load into the real host (GTK_MODULES) to
// play pointer input on the web view that Xvfb and WebDriver cannot make: a
// touchpad pinch (Xvfb has no touchpad) and a wheel turn with Ctrl held
// (WebDriver's wheel carries no modifier here). The events go through GDK's
// queue, as the X server's would.
//
// The module polls $TERVALON_POINTER/request for one line:
//   pinch <x> <y> <scale> <scale> ...   (each scale relative to the start of the gesture, as GDK reports it)
//   ctrl-wheel <x> <y> <delta-y>         (a smooth scroll, in GDK's scroll units)
//   shows <label>                        (whether the window shows a button with that label: {"shows":<found>})
//   press <label>                        (clicks that button: {"pressed":<found>})
// x and y in the web view's own coordinates, and answers in
// $TERVALON_POINTER/report with one line of JSON once the input has been played:
//   {"played":<events after the first>,"selected":<whether the view's window asks for touchpad gestures>}
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

typedef struct {
  GtkWidget *view;  // weak
  gdouble x, y;
  gdouble *scales;
  int count;
  int next;  // -1: begin not sent yet
} Pinch;

static const gchar *control_folder;

static void find_view(GtkWidget *widget, gpointer found) {
  if (*(GtkWidget **)found != NULL) return;
  if (g_str_has_prefix(G_OBJECT_TYPE_NAME(widget), "WebKitWebView")) {
    *(GtkWidget **)found = widget;
    return;
  }
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), find_view, found);
}

static GtkWidget *web_view(void) {
  GtkWidget *found = NULL;
  GList *toplevels = gtk_window_list_toplevels();
  for (GList *item = toplevels; item != NULL && found == NULL; item = item->next) find_view(item->data, &found);
  g_list_free(toplevels);
  return found;
}

static void put_event(GdkEvent *event, GdkWindow *window) {
  GdkSeat *seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  GdkDevice *pointer = gdk_seat_get_pointer(seat);
  gdk_event_set_device(event, pointer);
  gdk_event_set_source_device(event, pointer);
  gdk_display_put_event(gdk_window_get_display(window), event);
  gdk_event_free(event);
}

static void send_phase(Pinch *pinch, GdkTouchpadGesturePhase phase, gdouble scale) {
  GdkWindow *window = gtk_widget_get_window(pinch->view);
  GdkEvent *event = gdk_event_new(GDK_TOUCHPAD_PINCH);
  event->touchpad_pinch.window = g_object_ref(window);
  event->touchpad_pinch.send_event = FALSE;
  event->touchpad_pinch.phase = phase;
  event->touchpad_pinch.n_fingers = 2;
  event->touchpad_pinch.time = (guint32)(g_get_monotonic_time() / 1000);
  event->touchpad_pinch.x = pinch->x;
  event->touchpad_pinch.y = pinch->y;
  event->touchpad_pinch.scale = scale;
  gint root_x = 0, root_y = 0;
  gdk_window_get_origin(window, &root_x, &root_y);
  event->touchpad_pinch.x_root = root_x + pinch->x;
  event->touchpad_pinch.y_root = root_y + pinch->y;
  put_event(event, window);
}

static void send_ctrl_wheel(GtkWidget *view, gdouble x, gdouble y, gdouble delta_y) {
  GdkWindow *window = gtk_widget_get_window(view);
  GdkEvent *event = gdk_event_new(GDK_SCROLL);
  event->scroll.window = g_object_ref(window);
  event->scroll.time = (guint32)(g_get_monotonic_time() / 1000);
  event->scroll.x = x;
  event->scroll.y = y;
  event->scroll.state = GDK_CONTROL_MASK;
  event->scroll.direction = GDK_SCROLL_SMOOTH;
  event->scroll.delta_x = 0;
  event->scroll.delta_y = delta_y;
  gint root_x = 0, root_y = 0;
  gdk_window_get_origin(window, &root_x, &root_y);
  event->scroll.x_root = root_x + x;
  event->scroll.y_root = root_y + y;
  put_event(event, window);
}

static void write_report(int played, GtkWidget *view) {
  gchar *path = g_build_filename(control_folder, "report", NULL);
  FILE *file = fopen(path, "a");
  if (file != NULL) {
    gboolean selected = FALSE;
    if (view != NULL) {
      GdkWindow *window = gtk_widget_get_window(view);
      selected = window != NULL && (gdk_window_get_events(window) & GDK_TOUCHPAD_GESTURE_MASK) != 0;
    }
    fprintf(file, "{\"played\":%d,\"selected\":%s}\n", played, selected ? "true" : "false");
    fclose(file);
  }
  g_free(path);
}

static gboolean play(gpointer data) {
  Pinch *pinch = data;
  if (pinch->view == NULL) {
    write_report(pinch->count, NULL);
  } else if (pinch->next < 0) {
    send_phase(pinch, GDK_TOUCHPAD_GESTURE_PHASE_BEGIN, 1.0);
    pinch->next = 0;
    return G_SOURCE_CONTINUE;
  } else if (pinch->next < pinch->count) {
    send_phase(pinch, GDK_TOUCHPAD_GESTURE_PHASE_UPDATE, pinch->scales[pinch->next]);
    pinch->next += 1;
    return G_SOURCE_CONTINUE;
  } else {
    send_phase(pinch, GDK_TOUCHPAD_GESTURE_PHASE_END, pinch->scales[pinch->count - 1]);
    write_report(pinch->count, pinch->view);
  }
  if (pinch->view != NULL) g_object_remove_weak_pointer(G_OBJECT(pinch->view), (gpointer *)&pinch->view);
  g_free(pinch->scales);
  g_free(pinch);
  return G_SOURCE_REMOVE;
}

// A button that the window shows (mapped), labelled `label`.
static void find_button(GtkWidget *widget, gpointer data) {
  gpointer *search = data;
  if (search[1] != NULL) return;
  if (GTK_IS_BUTTON(widget) && gtk_widget_get_mapped(widget)) {
    const gchar *text = gtk_button_get_label(GTK_BUTTON(widget));
    if (text != NULL && strcmp(text, search[0]) == 0) {
      search[1] = widget;
      return;
    }
  }
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), find_button, data);
}

// Whether the host's window shows a button in place of the page; clicks it when asked to.
static void look_for_button(const gchar *label, gboolean click) {
  gpointer search[2] = {(gpointer)label, NULL};
  GList *toplevels = gtk_window_list_toplevels();
  for (GList *item = toplevels; item != NULL && search[1] == NULL; item = item->next) find_button(item->data, search);
  g_list_free(toplevels);
  gchar *path = g_build_filename(control_folder, "report", NULL);
  FILE *file = fopen(path, "a");
  if (file != NULL) {
    fprintf(file, "{\"%s\":%s}\n", click ? "pressed" : "shows", search[1] != NULL ? "true" : "false");
    fclose(file);
  }
  g_free(path);
  if (click && search[1] != NULL) gtk_button_clicked(GTK_BUTTON(search[1]));
}

static gboolean look_for_request(gpointer unused) {
  (void)unused;
  // The web process inherits GTK_MODULES and loads this module too, with no
  // window of its own: only the process showing the view may take a request,
  // or the two race for it and the one without a view loses it.
  GtkWidget *view = web_view();
  if (view == NULL) return G_SOURCE_CONTINUE;
  gchar *path = g_build_filename(control_folder, "request", NULL);
  gchar *text = NULL;
  if (g_file_get_contents(path, &text, NULL, NULL)) {
    g_remove(path);
    gchar **words = g_strsplit_set(g_strstrip(text), " \t\n", -1);
    int count = (int)g_strv_length(words);
    if (count >= 4 && strcmp(words[0], "pinch") == 0) {
      Pinch *pinch = g_new0(Pinch, 1);
      pinch->view = view;
      if (view != NULL) g_object_add_weak_pointer(G_OBJECT(view), (gpointer *)&pinch->view);
      pinch->x = g_ascii_strtod(words[1], NULL);
      pinch->y = g_ascii_strtod(words[2], NULL);
      pinch->count = count - 3;
      pinch->scales = g_new(gdouble, pinch->count);
      for (int i = 0; i < pinch->count; ++i) pinch->scales[i] = g_ascii_strtod(words[i + 3], NULL);
      pinch->next = -1;
      g_timeout_add(16, play, pinch);
    } else if (count >= 2 && (strcmp(words[0], "press") == 0 || strcmp(words[0], "shows") == 0)) {
      gchar *label = g_strjoinv(" ", words + 1);
      look_for_button(label, strcmp(words[0], "press") == 0);
      g_free(label);
    } else if (count == 4 && strcmp(words[0], "ctrl-wheel") == 0 && view != NULL) {
      send_ctrl_wheel(view, g_ascii_strtod(words[1], NULL), g_ascii_strtod(words[2], NULL), g_ascii_strtod(words[3], NULL));
      write_report(0, view);
    }
    g_strfreev(words);
    g_free(text);
  }
  g_free(path);
  return G_SOURCE_CONTINUE;
}

G_MODULE_EXPORT void gtk_module_init(gint *argc, gchar ***argv) {
  (void)argc;
  (void)argv;
  control_folder = g_getenv("TERVALON_POINTER");
  if (control_folder == NULL) return;
  g_timeout_add(30, look_for_request, NULL);
}
