// Prints the text of the X display's clipboard, as a paste would get it, for
// the host tests to check what the interface copied. Exits 1 when the
// clipboard holds no text.
#include <gtk/gtk.h>
#include <stdio.h>

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  GtkClipboard *clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gchar *text = gtk_clipboard_wait_for_text(clipboard);
  if (text == NULL) return 1;
  fputs(text, stdout);
  g_free(text);
  return 0;
}
