#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/plugins/fs/beside_writes.hpp"
#include "platform/plugins/plugins.hpp"
#include "tests/shell-fakes/fake_app.hpp"
#include "tests/support/file_text.hpp"

namespace tervalon::plugins {
namespace {

namespace fs = std::filesystem;
using shell::Bytes;
using shell::Json;
using testing::ReplyProbe;

constexpr int kAppData = 14;

class FsPluginTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(app.folders().app_data); }

  // Sends one command through the plugin, as the door would, and waits for it.
  ReplyProbe send(const std::string& command, shell::Payload payload,
                  std::map<std::string, std::string> headers = {}) {
    ReplyProbe probe;
    auto call = app.call("plugin:fs|" + command, std::move(payload), probe);
    call.headers = std::move(headers);
    EXPECT_TRUE(plugin->handle(command, call)) << command;
    probe.wait();
    return probe;
  }
  ReplyProbe send_path(const std::string& command, const std::string& path, Json options = {{"baseDir", kAppData}}) {
    return send(command, Json{{"path", path}, {"options", options}});
  }
  ReplyProbe write(const std::string& path, Bytes bytes, const std::string& options = R"({"baseDir":14})") {
    return send("write_file", std::move(bytes), {{"tervalon-path", path}, {"tervalon-options", options}});
  }
  fs::path data() const { return app.folders().app_data; }

  test_support::TempFolder temp;
  testing::FakeApp app{fs::canonical(temp.path())};
  shell::PluginPtr plugin = make_fs_plugin();
};

Bytes every_byte_value() {
  Bytes bytes;
  for (int round = 0; round < 300; ++round) {
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<std::uint8_t>(value ^ round));
  }
  return bytes;
}

TEST_F(FsPluginTest, FileRoundTripIsByteIdentical) {
  EXPECT_EQ(send_path("mkdir", "saved", {{"baseDir", kAppData}, {"recursive", true}}).value(), nullptr);
  EXPECT_EQ(send_path("mkdir", "saved", {{"baseDir", kAppData}, {"recursive", true}}).value(), nullptr);
  const Bytes content = every_byte_value();
  EXPECT_EQ(write("saved/a-1.bin", content).value(), nullptr);
  EXPECT_EQ(send_path("read_file", "saved/a-1.bin").bytes(), content);
  EXPECT_EQ(send_path("exists", "saved/a-1.bin").value(), true);

  EXPECT_EQ(write("saved/a-1.bin", Bytes{1, 2}).value(), nullptr);  // replaces, not appends
  EXPECT_EQ(send_path("read_file", "saved/a-1.bin").bytes(), (Bytes{1, 2}));
  EXPECT_EQ(write("saved/a-1.bin", Bytes{3}, R"({"baseDir":14,"append":true})").value(), nullptr);
  EXPECT_EQ(send_path("read_file", "saved/a-1.bin").bytes(), (Bytes{1, 2, 3}));
  EXPECT_EQ(write("saved/empty.bin", Bytes{}).value(), nullptr);
  EXPECT_TRUE(send_path("read_file", "saved/empty.bin").bytes().empty());

  Json listing = send_path("read_dir", "saved").value();
  ASSERT_TRUE(listing.is_array());
  EXPECT_EQ(listing.size(), 2u);
  EXPECT_EQ(listing[0]["isFile"], true);

  EXPECT_EQ(send_path("remove", "saved/a-1.bin").value(), nullptr);
  EXPECT_EQ(send_path("exists", "saved/a-1.bin").value(), false);
  EXPECT_NE(send_path("remove", "saved/a-1.bin").error().find("failed to remove at path: "), std::string::npos);
  EXPECT_EQ(send_path("remove", "saved", {{"baseDir", kAppData}, {"recursive", true}}).value(), nullptr);
  EXPECT_FALSE(fs::exists(data() / "saved"));
}

TEST_F(FsPluginTest, RefusesPathsOutsideTheScopeWithTheirName) {
  const fs::path outside = fs::canonical(temp.path()) / "outside.txt";
  std::ofstream(outside) << "private";
  const std::string webview = (data() / "EBWebView" / "Default" / "localstorage").string();
  struct Case {
    std::string command;
    Json args;
    std::string error;
  };
  const Case cases[] = {
      {"read_file", {{"path", outside.string()}}, "forbidden path: " + outside.string()},
      {"read_file", {{"path", "../../outside.txt"}, {"options", {{"baseDir", kAppData}}}},
       "forbidden path: " + (data() / "../../outside.txt").string()},
      {"exists", {{"path", webview}}, "forbidden path: " + webview},
      {"remove", {{"path", "EBWebView"}, {"options", {{"baseDir", 15}, {"recursive", true}}}},
       "forbidden path: " + (data() / "EBWebView").string()},
      {"mkdir", {{"path", "/tmp/tervalon-elsewhere"}}, "forbidden path: /tmp/tervalon-elsewhere"},
  };
  for (const auto& c : cases) EXPECT_EQ(send(c.command, c.args).error(), c.error) << c.command;
  EXPECT_EQ(write(outside.string(), Bytes{1}, "{}").error(), "forbidden path: " + outside.string());
  EXPECT_EQ(test_support::file_text(outside), "private");
}

// A book of hundreds of megabytes read whole would cross the bridge in one
// answer; book files are read in bounded ranges only, whatever the path says.
TEST_F(FsPluginTest, RefusesToReadABookFileWhole) {
  fs::create_directories(data() / "books");
  fs::create_directory_symlink(data() / "books", data() / "shelf");
  std::ofstream(data() / "books" / "a-1.pdf") << "%PDF-1.7";
  const std::string book = (data() / "books" / "a-1.pdf").string();
  app.file_scope().allow_picked(data() / "books" / "a-1.pdf");
  for (const auto& [path, options] : std::vector<std::pair<std::string, Json>>{
           {"books/a-1.pdf", {{"baseDir", kAppData}}},
           {"shelf/a-1.pdf", {{"baseDir", kAppData}}},
           {"saved/../books/a-1.pdf", {{"baseDir", kAppData}}},
           {book, Json::object()},
       }) {
    const std::string error = send_path("read_file", path, options).error();
    EXPECT_EQ(error.rfind(shell::kBookFilesReadInRanges, 0), 0u) << path << ": " << error;
  }
  EXPECT_EQ(send_path("exists", "books/a-1.pdf").value(), true);
  EXPECT_EQ(write("books/b-2.pdf", Bytes{1}).value(), nullptr);
}

TEST_F(FsPluginTest, PickedFilesCanBeReadAndWrittenUntilExit) {
  const fs::path saved = fs::canonical(temp.path()) / "export.tervalon";
  EXPECT_EQ(write(saved.string(), Bytes{7}, "{}").error(), "forbidden path: " + saved.string());
  app.file_scope().allow_picked(saved, shell::PickedIn::save_dialog);
  EXPECT_EQ(write(saved.string(), Bytes{7, 8}, "{}").value(), nullptr);
  EXPECT_EQ(send("read_file", Json{{"path", saved.string()}}).bytes(), (Bytes{7, 8}));
}

TEST_F(FsPluginTest, ArgumentAndSystemFailuresAreTexts) {
  ::mkfifo((data() / "pipe").c_str(), 0600);
  fs::create_directories(data() / "folder");
  struct Case {
    std::string command;
    Json args;
    std::string error;
  };
  const Case cases[] = {
      {"read_file", Json::object(), "invalid args `path` for command `read_file`: command read_file missing required key path"},
      {"read_file", {{"path", 5}}, "invalid args `path` for command `read_file`: invalid type: integer `5`, expected a string"},
      {"read_file", {{"path", "x"}, {"options", {{"baseDir", "x"}}}},
       "invalid args `options` for command `read_file`: invalid type: string \"x\", expected an unsigned integer"},
      {"read_file", {{"path", "x"}, {"options", {{"baseDir", 3}}}},
       "invalid args `options` for command `read_file`: unknown base directory 3"},
      {"mkdir", {{"path", "x"}, {"options", {{"baseDir", kAppData}, {"recursive", "yes"}}}},
       "invalid args `options` for command `mkdir`: invalid type: string \"yes\", expected a boolean"},
      {"read_file", {{"path", "missing.bin"}, {"options", {{"baseDir", kAppData}}}},
       "failed to open file at path: " + (data() / "missing.bin").string() +
           " with error: No such file or directory (os error 2)"},
      {"read_file", {{"path", "folder"}, {"options", {{"baseDir", kAppData}}}},
       "failed to open file at path: " + (data() / "folder").string() + " with error: Is a directory (os error 21)"},
      // A FIFO with no writer must not hang the call.
      {"read_file", {{"path", "pipe"}, {"options", {{"baseDir", kAppData}}}},
       "failed to open file at path: " + (data() / "pipe").string() + " with error: not a regular file"},
      {"mkdir", {{"path", "folder"}, {"options", {{"baseDir", kAppData}}}},
       "failed to create directory at path: " + (data() / "folder").string() + " with error: File exists (os error 17)"},
  };
  for (const auto& c : cases) EXPECT_EQ(send(c.command, c.args).error(), c.error) << c.args.dump();
  EXPECT_EQ(send("write_file", Bytes{1}).error(),
            "invalid args `path` for command `write_file`: command write_file missing required key path");
  EXPECT_EQ(write("new.bin", Bytes{1}, R"({"baseDir":14,"createNew":true})").value(), nullptr);
  EXPECT_NE(write("new.bin", Bytes{1}, R"({"baseDir":14,"createNew":true})").error().find("File exists"),
            std::string::npos);
}

// A package written where the reader chose: beside the place first, in
// pieces, and put in place whole only when every piece is there.
class BesideWriteTest : public FsPluginTest {
 protected:
  void SetUp() override {
    FsPluginTest::SetUp();
    fs::create_directories(folder);
    std::ofstream(place, std::ios::binary) << "earlier export";
    app.file_scope().allow_picked(place, shell::PickedIn::save_dialog);
    ASSERT_TRUE(plugin->initialise(app).ok());
  }
  ReplyProbe piece(Bytes bytes, Json options = Json::object()) {
    return send("write_beside", std::move(bytes), {{"tervalon-path", place.string()}, {"tervalon-options", options.dump()}});
  }
  ReplyProbe end(const std::string& command, Json id, const fs::path& at = {}) {
    return send(command, Json{{"path", (at.empty() ? place : at).string()}, {"options", {{"id", id}}}});
  }
  // What the reader sees in the folder, and what is hidden there.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
  }
  std::size_t ledger_entries() const {
    const auto ledger = data() / "unfinished-writes";
    if (!fs::exists(ledger)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(ledger), fs::directory_iterator()));
  }

  fs::path folder = fs::canonical(temp.path()) / "Exports";
  fs::path place = folder / "Notes.tervalon";
};

TEST_F(BesideWriteTest, PutsTheWholeFileInPlaceOnlyWhenCommitted) {
  fs::permissions(place, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const Json id = piece(Bytes{'{', '"'}).value();
  ASSERT_TRUE(id.is_number_unsigned()) << id.dump();
  EXPECT_EQ(piece(Bytes{'a'}, {{"id", id}}).value(), nullptr);
  EXPECT_EQ(piece(Bytes{'"', '}'}, {{"id", id}}).value(), nullptr);
  // Until then the place holds what it held, and the pieces lie hidden beside it.
  EXPECT_EQ(test_support::file_text(place), "earlier export");
  const auto during = listing();
  ASSERT_EQ(during.size(), 2u);
  EXPECT_TRUE(is_beside_name(place, folder / during[0])) << during[0];
  EXPECT_EQ(test_support::file_text(folder / during[0]), "{\"a\"}");
  EXPECT_EQ(ledger_entries(), 1u);

  EXPECT_EQ(end("commit_beside", id).value(), nullptr);
  EXPECT_EQ(test_support::file_text(place), "{\"a\"}");
  EXPECT_EQ(fs::status(place).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
      << "the file replaced keeps who may read it";
  EXPECT_EQ(listing(), std::vector<std::string>{"Notes.tervalon"});
  EXPECT_EQ(ledger_entries(), 0u);
  EXPECT_EQ(end("commit_beside", id).error(), "failed to write file at path: " + place.string() +
                                                  " with error: no write is under way for " + place.string());
}

TEST_F(BesideWriteTest, ADiscardedWriteLeavesTheEarlierFileAndNothingBeside) {
  const Json id = piece(Bytes{1, 2, 3}).value();
  EXPECT_EQ(end("discard_beside", id).value(), nullptr);
  EXPECT_EQ(test_support::file_text(place), "earlier export");
  EXPECT_EQ(listing(), std::vector<std::string>{"Notes.tervalon"});
  EXPECT_EQ(ledger_entries(), 0u);
  EXPECT_NE(piece(Bytes{4}, {{"id", id}}).error().find("no write is under way"), std::string::npos);
  EXPECT_EQ(send("unfinished_beside", Json::object()).value(), Json::array());
}

TEST_F(BesideWriteTest, RefusesWhatAWriteOfThePlaceWouldBeRefused) {
  const fs::path other = folder / "other.tervalon";
  std::ofstream(other) << "not picked";
  const Json id = piece(Bytes{1}).value();
  struct Case {
    std::string what;
    ReplyProbe reply;
    std::string error;
  };
  const Case cases[] = {
      {"a place not picked", send("write_beside", Bytes{1}, {{"tervalon-path", other.string()}}),
       "forbidden path: " + other.string()},
      {"another place's write", end("commit_beside", id, other), "forbidden path: " + other.string()},
      {"an unknown write", end("commit_beside", id.get<std::uint64_t>() + 1),
       "failed to write file at path: " + place.string() + " with error: no write is under way for " + place.string()},
      {"no id", send("commit_beside", Json{{"path", place.string()}}),
       "invalid args `options` for command `commit_beside`: command commit_beside missing required key id"},
      {"a negative id", end("discard_beside", -1),
       "invalid args `options` for command `discard_beside`: invalid type: integer `-1`, expected an unsigned integer"},
      {"bytes as JSON", send("write_beside", Json{{"path", place.string()}}),
       "invalid args `data` for command `write_beside`: the file contents must be sent as a raw body"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.reply.error(), c.error) << c.what;
  EXPECT_EQ(test_support::file_text(other), "not picked");
  EXPECT_EQ(end("commit_beside", id).value(), nullptr);
  EXPECT_EQ(test_support::file_text(place), std::string(1, '\1'));
}

// A host killed or closed mid-write leaves its entry unlocked; the next one
// takes the file beside away and names the place, once. A running host's
// write, and a file that only an entry names, are left alone.
TEST_F(BesideWriteTest, TheNextHostTakesAwayWhatAHostThatWentLeftAndNamesThePlace) {
  const Json id = piece(Bytes{'{'}).value();
  ASSERT_TRUE(id.is_number_unsigned());
  const auto hidden = listing()[0];
  const fs::path running_place = folder / "Running.tervalon";
  app.file_scope().allow_picked(running_place, shell::PickedIn::save_dialog);
  BesideWrites running(data() / "unfinished-writes");
  ASSERT_TRUE(running.begin(running_place, Bytes{1}).ok());
  // Not the host's naming: an entry that names the reader's own file.
  const fs::path reader_file = folder / ".Notes.tervalon.0123456789abcdef.kept";
  std::ofstream(reader_file) << "mine";
  std::ofstream(data() / "unfinished-writes" / "forged.json")
      << Json{{"place", place.string()}, {"beside", reader_file.string()}}.dump();

  plugin = make_fs_plugin();  // the first host's writes go with it, unlocked
  ASSERT_TRUE(plugin->initialise(app).ok());
  EXPECT_FALSE(fs::exists(folder / hidden));
  EXPECT_EQ(test_support::file_text(reader_file), "mine");
  EXPECT_EQ(test_support::file_text(place), "earlier export");
  EXPECT_EQ(send("unfinished_beside", Json::object()).value(), (Json{place.string(), place.string()}));
  EXPECT_EQ(send("unfinished_beside", Json::object()).value(), Json::array());
  EXPECT_EQ(ledger_entries(), 1u);  // the running host's
  EXPECT_EQ(running.take_unfinished(), std::vector<std::string>{});
}

TEST_F(BesideWriteTest, AWriteWhosePageWentIsTakenAwayAndNamed) {
  const Json id = piece(Bytes{'{'}).value();
  app.page_gone();
  const auto gone = [&] { return listing() == std::vector<std::string>{"Notes.tervalon"}; };
  for (int tries = 0; tries < 500 && !gone(); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(gone());
  EXPECT_EQ(ledger_entries(), 0u);
  EXPECT_EQ(send("unfinished_beside", Json::object()).value(), Json{place.string()});
  EXPECT_NE(end("commit_beside", id).error().find("no write is under way"), std::string::npos);
  EXPECT_EQ(test_support::file_text(place), "earlier export");
}

TEST_F(FsPluginTest, LeavesOtherCommandsToTheDoor) {
  ReplyProbe probe;
  auto call = app.call("plugin:fs|copy_file", Json::object(), probe);
  EXPECT_FALSE(plugin->handle("copy_file", call));
  EXPECT_FALSE(probe.answered());
  EXPECT_EQ(call.command, "plugin:fs|copy_file");
}

}  // namespace
}  // namespace tervalon::plugins
