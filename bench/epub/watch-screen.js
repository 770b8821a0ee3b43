// Watches the X screen for the EPUB benchmark: every ~30 ms a copy of the
// whole screen, shrunk to 160 x 112, and whenever it differs from the one
// before, one line on standard output: the wall-clock time in milliseconds
// and the shrunk picture's RGB bytes in base64. Runs until it is ended.
//
//   gjs watch-screen.js
imports.gi.versions.Gtk = '3.0';
imports.gi.versions.Gdk = '3.0';
const { Gdk, GdkPixbuf, Gio, GLib, Gtk } = imports.gi;
const System = imports.system;

Gtk.init(null);
const root = Gdk.get_default_root_window();
const width = root.get_width();
const height = root.get_height();
const out = new Gio.UnixOutputStream({ fd: 1, close_fd: false });
const encoder = new TextEncoder();
let previous = null;

function differs(a, b) {
  if (!a || a.length !== b.length) return true;
  for (let i = 0; i < a.length; i += 1) if (Math.abs(a[i] - b[i]) > 6) return true;
  return false;
}

// A plain loop: callbacks of a main loop can be refused while the collector runs.
for (;;) {
  const at = Math.round(GLib.get_real_time() / 1000);
  const shot = Gdk.pixbuf_get_from_window(root, 0, 0, width, height);
  const pixels = shot.scale_simple(160, 112, GdkPixbuf.InterpType.BILINEAR).get_pixels();
  if (differs(previous, pixels)) {
    previous = pixels;
    out.write_all(encoder.encode(`${at} ${GLib.base64_encode(pixels)}\n`), null);
    out.flush(null);
  }
  System.gc();
  GLib.usleep(25000);
}
