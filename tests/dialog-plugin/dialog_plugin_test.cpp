// The dialog plugin with a real GTK file chooser on a virtual display: the test
// plays the reader, choosing a file or cancelling.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>

#include "platform/plugins/plugins.hpp"
#include "tests/shell-fakes/fake_app.hpp"

namespace tervalon::plugins {
namespace {

namespace fs = std::filesystem;
using shell::Json;

// The chooser that the plugin put on screen, once it is there.
GtkFileChooser* shown_chooser() {
  // Gives up after 2000 turns of at least a millisecond each, about two seconds. Each turn runs
  // the main loop once without blocking, so that GTK can work on the dialog between two looks.
  for (int spin = 0; spin < 2000; ++spin) {
    GList* windows = gtk_window_list_toplevels();
    GtkFileChooser* found = nullptr;
    for (GList* item = windows; item != nullptr; item = item->next) {
      // A chooser that exists but is hidden is passed over.
      if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
        found = GTK_FILE_CHOOSER(item->data);
      }
    }
    // Frees the list alone, as the windows in it still belong to GTK.
    g_list_free(windows);
    if (found) return found;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return nullptr;
}

// Runs the main loop until the reply arrives or about two seconds have passed. It reports no
// time-out itself, so the caller's check of the probe has to show it.
void settle(const testing::ReplyProbe& probe) {
  for (int spin = 0; spin < 2000 && !probe.answered(); ++spin) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
}

class DialogPluginTest : public ::testing::Test {
 protected:
  // The check variant returns false without a display, where plain gtk_init would end the process.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display"; }

  // Returns while the dialog is still open; the reply comes only after the test responds to the
  // chooser and lets the loop run.
  testing::ReplyProbe open(Json args, const std::string& command = "open") {
    testing::ReplyProbe probe;
    auto call = app.call("plugin:dialog|" + command, std::move(args), probe);
    EXPECT_TRUE(plugin->handle(command, call));
    return probe;
  }

  test_support::TempFolder temp;
  // Resolved first, so that the expected paths match even when the temporary folder is reached
  // through a link. The app below is built from it, so the member order matters.
  fs::path root = fs::canonical(temp.path());
  testing::FakeApp app{root};
  shell::PluginPtr plugin = make_dialog_plugin();
};

TEST_F(DialogPluginTest, AChosenDocumentIsAnsweredAndJoinsTheScope) {
  const fs::path book = root / "Moby.PDF";
  std::ofstream(book) << "%PDF-";
  auto probe = open({{"options", {{"multiple", false}, {"directory", false},
                                  {"filters", {{{"name", "Books"}, {"extensions", {"pdf", "epub"}}}}}}}});
  GtkFileChooser* chooser = shown_chooser();
  ASSERT_NE(chooser, nullptr);
  // The upper-case extension passes the lower-case filter.
  GtkFileFilterInfo info{};
  // Tells the filter which fields are filled in; here only the display name is.
  info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
  info.display_name = "Moby.PDF";
  EXPECT_TRUE(gtk_file_filter_filter(gtk_file_chooser_get_filter(chooser), &info));
  ASSERT_TRUE(gtk_file_chooser_select_filename(chooser, book.c_str()));
  // The folder loads in the background; the choice counts once it is shown.
  for (int spin = 0; spin < 2000; ++spin) {
    // The name is a new string on each call, or null while nothing is selected, and g_free accepts
    // both.
    gchar* chosen = gtk_file_chooser_get_filename(chooser);
    const bool ready = chosen != nullptr && book == chosen;
    g_free(chosen);
    if (ready) break;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  settle(probe);
  EXPECT_EQ(probe.value(), book.string());
  // Two separate effects of one choice: the file counts as a picked document, and its path passes
  // the scope check.
  EXPECT_TRUE(app.file_scope().is_picked(book));
  EXPECT_TRUE(app.file_scope().check(book));
}

TEST_F(DialogPluginTest, CancellingAnswersNullAndAllowsNothing) {
  const fs::path target = root / "Moby.tervalon";
  auto probe = open({{"options", {{"defaultPath", "Moby.tervalon"},
                                  {"filters", {{{"name", "Tervalon package"}, {"extensions", {"tervalon"}}}}}}}},
                    "save");
  GtkFileChooser* chooser = shown_chooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  settle(probe);
  // Cancelling resolves the call with JSON null and is not an error.
  EXPECT_EQ(probe.value(), nullptr);
  EXPECT_FALSE(app.file_scope().check(target));
}

}  // namespace
}  // namespace tervalon::plugins
