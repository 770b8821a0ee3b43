/*
 * Answers the `open` and `save` commands with a native GTK file dialog, without waiting for the
 * reader. The plugin reads the request first, so one that cannot be read is rejected before a
 * dialog exists. show_dialog then builds the dialog and ties the call and its request to the
 * "response" signal; the reply comes later, from on_response, which collects the chosen paths,
 * lets record_pick add them to the file scope and form the answer, and lets go of the dialog.
 */
#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "platform/plugins/common/plugin_call.hpp"
#include "platform/plugins/dialog/dialog_request.hpp"
#include "platform/plugins/plugins.hpp"
#include "platform/shell/app_handle.hpp"
#include "platform/shell/file_scope.hpp"

namespace tervalon::plugins {
namespace {

// One dialog on screen: the call it answers and what it was asked for. The
// dialog's signal handler owns it until the reader responds.
struct OpenDialog {
  shell::Invocation call;
  DialogRequest request;
};

// GLib calls this when the signal's closure is destroyed, so on_response must not delete the
// OpenDialog itself.
void free_open_dialog(gpointer data, GClosure*) { std::unique_ptr<OpenDialog>(static_cast<OpenDialog*>(data)); }

std::vector<std::filesystem::path> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::filesystem::path> paths;
  // The caller owns both the list and its strings: each name is copied into a path before
  // g_slist_free_full releases them.
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = names; item != nullptr; item = item->next) {
    paths.emplace_back(static_cast<const char*>(item->data));
  }
  g_slist_free_full(names, g_free);
  return paths;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto& open = *static_cast<OpenDialog*>(data);
  std::vector<std::filesystem::path> picked;
  // Any other response, such as a cancel, leaves `picked` empty, which record_pick answers with
  // null; the call is resolved either way.
  if (response == GTK_RESPONSE_ACCEPT) picked = chosen_paths(GTK_FILE_CHOOSER(dialog));
  open.call.reply.resolve(record_pick(open.call.app->file_scope(), open.request, picked));
  // Drops the last reference: the handler's data is freed with the dialog.
  g_object_unref(dialog);
}

void apply_default_path(GtkFileChooser* chooser, const DialogRequest& request) {
  if (!request.default_path || request.default_path->empty()) return;
  const std::filesystem::path path(*request.default_path);
  std::error_code error;
  // An existing folder is opened itself. For any other absolute path the parent is opened:
  // "/home/a/report.pdf" shows /home/a, with "report.pdf" filled in for a save or the file
  // selected for an open. A bare "report.pdf" sets just the name of a save. Passing `error` makes
  // a path that cannot be examined count as no folder instead of throwing.
  if (std::filesystem::is_directory(path, error)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  if (path.has_parent_path() && path.is_absolute()) {
    gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
  }
  if (request.save) {
    gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
  } else if (path.is_absolute()) {
    gtk_file_chooser_set_filename(chooser, path.c_str());
  }
}

void show_dialog(shell::Invocation call, DialogRequest request) {
  const GtkFileChooserAction action = request.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  auto* parent = static_cast<GtkWindow*>(call.app->native_window());
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(request.title.empty() ? nullptr : request.title.c_str(), parent, action,
                                  nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, request.multiple);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  for (const auto& filter : request.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& pattern : filter.patterns) gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
  apply_default_path(chooser, request);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);

  // Moved only here, because the parent window, title, filters and default path above are still
  // read from `call` and `request`.
  auto open = std::make_unique<OpenDialog>(OpenDialog{std::move(call), std::move(request)});
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), open.release(), free_open_dialog,
                        GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

class DialogPlugin final : public shell::Plugin {
 public:
  std::string_view name() const override { return "dialog"; }

  bool handle(std::string_view command, shell::Invocation& call) override {
    if (command != "open" && command != "save") return false;
    name_call(call, command);
    auto request = read_dialog_request(call);
    if (!request) {
      // Returns true as well: the command was this plugin's, and the rejection is its answer.
      call.reply.reject(request.error());
      return true;
    }
    // The shell delivers calls on the main thread, where GTK must run.
    show_dialog(std::move(call), std::move(request).value());
    return true;
  }
};

}  // namespace

shell::PluginPtr make_dialog_plugin() { return std::make_unique<DialogPlugin>(); }

}  // namespace tervalon::plugins
