// A GTK module that the host tests load into the real host (GTK_MODULES) to
// play the reader in its file dialogs, the way the native dialog test does in
// its own process. When a file chooser shows, the module reads what to do from
// $TERVALON_CHOOSER/answer:
//
//   check <name>   (any number) tell whether the dialog's filter shows <name>
//   pick <path>    choose <path> in the dialog's list and press Open
//   type <path>    type <path> into the dialog's location field and press Open
//   save <folder>  in a save dialog, keep the proposed name, go to <folder> and press Save
//   replace <name> with save: type <name> over the proposed one, and press Replace when
//                  the dialog asks whether to replace the file of that name
//   cancel         close the dialog
//
// and appends one line of JSON per dialog to $TERVALON_CHOOSER/report:
//   {"action":"open","filter":"Books","shows":{"<name>":true,...},"outcome":"..."}
// (a save dialog's line also has "name", the file name it proposed)
// where the outcome is "picked", "cancelled", "stayed-open" (the dialog did not
// take the pick, as it does with a folder: it opens it instead; the module then
// cancels) or "not-listed" (the path never showed in the dialog's list, as with
// a file its filter hides; cancelled). A save dialog's line also tells whether
// it asked to replace a file ("replaced": true once Replace was pressed).
#include <gtk/gtk.h>
#include <string.h>

typedef struct {
  GtkWidget *dialog;  // weak: cleared when the dialog goes
  gchar *pick;        // the path to choose; NULL cancels
  gboolean typed;     // typed into the location field rather than chosen in the list
  gchar *folder;      // a save dialog's folder to save in
  gchar *replace;     // the name typed in a save dialog, whose file the reader replaces
  gboolean replaced;  // Replace was pressed in the dialog's question
  GString *report;    // the line being built
  gint64 deadline;    // when the present wait gives up (monotonic microseconds)
} Play;

// How long a wait for the dialog lasts: a loaded machine takes its time to list
// a folder or to close a dialog, and a wait that gives up reports a wrong outcome.
static const gint64 patience_us = 60 * G_USEC_PER_SEC;

static const gchar *control_folder;

static void append_json_text(GString *out, const gchar *text) {
  g_string_append_c(out, '"');
  for (const gchar *c = text; *c != '\0'; ++c) {
    if (*c == '"' || *c == '\\') g_string_append_c(out, '\\');
    if ((guchar)*c < 0x20) {
      g_string_append_printf(out, "\\u%04x", (guchar)*c);
      continue;
    }
    g_string_append_c(out, *c);
  }
  g_string_append_c(out, '"');
}

static void finish(Play *play, const gchar *outcome) {
  if (play->replace != NULL) g_string_append(play->report, play->replaced ? ",\"replaced\":true" : ",\"replaced\":false");
  g_string_append(play->report, ",\"outcome\":");
  append_json_text(play->report, outcome);
  g_string_append(play->report, "}\n");
  gchar *path = g_build_filename(control_folder, "report", NULL);
  FILE *file = fopen(path, "a");
  if (file != NULL) {
    fputs(play->report->str, file);
    fclose(file);
  }
  g_free(path);
  if (play->dialog != NULL) g_object_remove_weak_pointer(G_OBJECT(play->dialog), (gpointer *)&play->dialog);
  g_string_free(play->report, TRUE);
  g_free(play->pick);
  g_free(play->folder);
  g_free(play->replace);
  g_free(play);
}

static gboolean is_shown(Play *play) { return play->dialog != NULL && gtk_widget_get_visible(play->dialog); }

static gboolean waited_too_long(Play *play) { return g_get_monotonic_time() > play->deadline; }

// After Open: the dialog answers and goes (a save dialog may first check the
// file in the background), or, given a folder, opens it and stays.
// The question GTK asks before a save over an existing file: a message dialog
// over the chooser, whose Replace button answers ACCEPT.
static GtkWidget *replace_question(Play *play) {
  GtkWidget *found = NULL;
  GList *windows = gtk_window_list_toplevels();
  for (GList *item = windows; item != NULL && found == NULL; item = item->next) {
    GtkWidget *window = item->data;
    if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(window) &&
        gtk_window_get_transient_for(GTK_WINDOW(window)) == GTK_WINDOW(play->dialog)) {
      found = window;
    }
  }
  g_list_free(windows);
  return found;
}

static gboolean after_open(gpointer data) {
  Play *play = data;
  if (play->replace != NULL && !play->replaced && is_shown(play)) {
    GtkWidget *question = replace_question(play);
    if (question != NULL) {
      play->replaced = TRUE;
      gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);
      return G_SOURCE_CONTINUE;
    }
  }
  if (!is_shown(play)) {
    finish(play, "picked");
    return G_SOURCE_REMOVE;
  }
  gchar *current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(play->dialog));
  const gboolean opened = play->pick != NULL && current != NULL && strcmp(current, play->pick) == 0;
  g_free(current);
  if (!opened && !waited_too_long(play)) return G_SOURCE_CONTINUE;
  gtk_dialog_response(GTK_DIALOG(play->dialog), GTK_RESPONSE_CANCEL);
  finish(play, "stayed-open");
  return G_SOURCE_REMOVE;
}

static void press_open(Play *play) {
  gtk_dialog_response(GTK_DIALOG(play->dialog), GTK_RESPONSE_ACCEPT);
  play->deadline = g_get_monotonic_time() + patience_us;
  g_timeout_add(10, after_open, play);
}

// Presses Open (or Save) once `ready`; a wait that never gets there ends as
// "not-listed".
static gboolean accept_when(Play *play, gboolean ready) {
  if (ready) {
    press_open(play);
    return G_SOURCE_REMOVE;
  }
  if (waited_too_long(play)) {
    gtk_dialog_response(GTK_DIALOG(play->dialog), GTK_RESPONSE_CANCEL);
    finish(play, "not-listed");
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// The folder loads in the background; the choice counts once it is shown.
static gboolean wait_for_pick(gpointer data) {
  Play *play = data;
  if (play->dialog == NULL) {
    finish(play, "gone");
    return G_SOURCE_REMOVE;
  }
  gchar *chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(play->dialog));
  const gboolean ready = chosen != NULL && strcmp(chosen, play->pick) == 0;
  g_free(chosen);
  return accept_when(play, ready);
}

// A save dialog changes folder in the background; Save counts once it is there.
static gboolean wait_for_folder(gpointer data) {
  Play *play = data;
  if (play->dialog == NULL) {
    finish(play, "gone");
    return G_SOURCE_REMOVE;
  }
  gchar *current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(play->dialog));
  const gboolean ready = current != NULL && strcmp(current, play->folder) == 0;
  g_free(current);
  return accept_when(play, ready);
}

static void find_chooser_widget(GtkWidget *widget, gpointer found) {
  if (*(GtkWidget **)found != NULL) return;
  if (GTK_IS_FILE_CHOOSER_WIDGET(widget)) {
    *(GtkWidget **)found = widget;
    return;
  }
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), find_chooser_widget, found);
}

static void find_typed_entry(GtkWidget *widget, gpointer data) {
  Play *play = ((gpointer *)data)[0];
  gboolean *found = ((gpointer *)data)[1];
  if (*found) return;
  if (GTK_IS_ENTRY(widget) && gtk_widget_get_visible(widget)) {
    // The field completes a folder's path with a slash.
    const gchar *text = gtk_entry_get_text(GTK_ENTRY(widget));
    const size_t length = strlen(play->pick);
    if (strncmp(text, play->pick, length) == 0 && (text[length] == '\0' || strcmp(text + length, "/") == 0)) {
      *found = TRUE;
      return;
    }
  }
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), find_typed_entry, data);
}

// As the reader types a path: the location field opens with it, then Open.
static gboolean open_typed(gpointer data) {
  Play *play = data;
  if (play->dialog == NULL) {
    finish(play, "gone");
    return G_SOURCE_REMOVE;
  }
  gboolean typed = FALSE;
  gpointer look[] = {play, &typed};
  find_typed_entry(play->dialog, look);
  return accept_when(play, typed);
}

static const char *action_name(GtkFileChooserAction action) {
  switch (action) {
    case GTK_FILE_CHOOSER_ACTION_OPEN: return "open";
    case GTK_FILE_CHOOSER_ACTION_SAVE: return "save";
    case GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER: return "select-folder";
    default: return "other";
  }
}

static void play_dialog(GtkWidget *dialog) {
  GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
  Play *play = g_new0(Play, 1);
  play->dialog = dialog;
  g_object_add_weak_pointer(G_OBJECT(dialog), (gpointer *)&play->dialog);
  play->report = g_string_new("{\"action\":");
  append_json_text(play->report, action_name(gtk_file_chooser_get_action(chooser)));

  GtkFileFilter *filter = gtk_file_chooser_get_filter(chooser);
  g_string_append(play->report, ",\"filter\":");
  if (filter != NULL && gtk_file_filter_get_name(filter) != NULL) {
    append_json_text(play->report, gtk_file_filter_get_name(filter));
  } else {
    g_string_append(play->report, "null");
  }
  g_string_append(play->report, ",\"shows\":{");

  gchar *answer_path = g_build_filename(control_folder, "answer", NULL);
  gchar *answer = NULL;
  g_file_get_contents(answer_path, &answer, NULL, NULL);
  g_free(answer_path);
  gchar **lines = g_strsplit(answer != NULL ? answer : "cancel", "\n", -1);
  gboolean first = TRUE;
  for (gchar **line = lines; *line != NULL; ++line) {
    if (g_str_has_prefix(*line, "check ")) {
      const gchar *name = *line + strlen("check ");
      GtkFileFilterInfo info = {0};
      info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
      info.display_name = name;
      if (!first) g_string_append_c(play->report, ',');
      first = FALSE;
      append_json_text(play->report, name);
      g_string_append(play->report, filter == NULL || gtk_file_filter_filter(filter, &info) ? ":true" : ":false");
    } else if (g_str_has_prefix(*line, "replace ")) {
      g_free(play->replace);
      play->replace = g_strdup(*line + strlen("replace "));
    } else if (g_str_has_prefix(*line, "save ")) {
      g_free(play->folder);
      play->folder = g_strdup(*line + strlen("save "));
    } else if (g_str_has_prefix(*line, "pick ") || g_str_has_prefix(*line, "type ")) {
      g_free(play->pick);
      play->pick = g_strdup(*line + strlen("pick "));
      play->typed = g_str_has_prefix(*line, "type ");
    }
  }
  g_string_append_c(play->report, '}');
  g_strfreev(lines);
  g_free(answer);

  play->deadline = g_get_monotonic_time() + patience_us;
  const gboolean saving = gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE;
  if (saving) {
    gchar *name = gtk_file_chooser_get_current_name(chooser);
    g_string_append(play->report, ",\"name\":");
    append_json_text(play->report, name != NULL ? name : "");
    g_free(name);
  }
  if (saving && play->folder != NULL) {
    gtk_file_chooser_set_current_folder(chooser, play->folder);
    if (play->replace != NULL) gtk_file_chooser_set_current_name(chooser, play->replace);
    g_timeout_add(10, wait_for_folder, play);
    return;
  }
  if (play->pick == NULL) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    finish(play, "cancelled");
    return;
  }
  if (play->typed) {
    GtkWidget *widget = NULL;
    find_chooser_widget(dialog, &widget);
    if (widget != NULL) g_signal_emit_by_name(widget, "location-popup", play->pick);
    g_timeout_add(10, open_typed, play);
    return;
  }
  gtk_file_chooser_select_filename(chooser, play->pick);
  g_timeout_add(10, wait_for_pick, play);
}

static gboolean look_for_dialogs(gpointer unused) {
  (void)unused;
  GList *windows = gtk_window_list_toplevels();
  for (GList *item = windows; item != NULL; item = item->next) {
    GtkWidget *window = item->data;
    if (!GTK_IS_FILE_CHOOSER_DIALOG(window) || !gtk_widget_get_visible(window)) continue;
    if (g_object_get_data(G_OBJECT(window), "tervalon-played") != NULL) continue;
    g_object_set_data(G_OBJECT(window), "tervalon-played", GINT_TO_POINTER(1));
    play_dialog(window);
  }
  g_list_free(windows);
  return G_SOURCE_CONTINUE;
}

G_MODULE_EXPORT void gtk_module_init(gint *argc, gchar ***argv) {
  (void)argc;
  (void)argv;
  control_folder = g_getenv("TERVALON_CHOOSER");
  if (control_folder == NULL) return;
  g_timeout_add(50, look_for_dialogs, NULL);
}
