// Saves a part of the X display as a PNG, for the host tests' screenshots:
// WebDriver's own screenshot waits for a frame the web view presents, and a
// view painted without WebKit's GL path may never present one for a page at
// rest. Reading the display gives what a reader would see.
//   tervalon-screen-shot <file.png> <x> <y> <width> <height>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  if (argc != 6) {
    fputs("usage: tervalon-screen-shot <file.png> <x> <y> <width> <height>\n", stderr);
    return 2;
  }
  GdkWindow *root = gdk_get_default_root_window();
  int x = atoi(argv[2]), y = atoi(argv[3]), width = atoi(argv[4]), height = atoi(argv[5]);
  GdkPixbuf *shot = gdk_pixbuf_get_from_window(root, x, y, width, height);
  if (shot == NULL) {
    fputs("the display could not be read\n", stderr);
    return 1;
  }
  GError *error = NULL;
  gboolean saved = gdk_pixbuf_save(shot, argv[1], "png", &error, NULL);
  g_object_unref(shot);
  if (!saved) {
    fprintf(stderr, "%s\n", error->message);
    g_error_free(error);
    return 1;
  }
  return 0;
}
