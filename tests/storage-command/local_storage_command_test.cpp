// The command as the dispatcher's task runs it: arguments by the shell's
// rule, the request on the blocking pool, one answer per call.
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "src/storage-command/local_storage_command.hpp"
#include "tests/shell-fakes/fake_app.hpp"

namespace tervalon {
namespace {

using shell::Json;
using testing::FakeApp;
using testing::ReplyProbe;
using test_support::TempFolder;

// The app is built on root's path, so root must be declared first; it is then also removed last,
// after the app is gone.
class LocalStorageCommand : public ::testing::Test {
 protected:
  // Runs one call through the command and hands back the probe that receives its answer, to be
  // read with value() or error().
  ReplyProbe invoke(shell::Payload payload) {
    ReplyProbe probe;
    run_local_storage(app.call("local_storage", std::move(payload), probe));
    return probe;
  }
  TempFolder root;
  FakeApp app{root.path()};
};

TEST_F(LocalStorageCommand, FirstCallCreatesThePrivateFolderAndRoundTrips) {
  // Stores book b with one node that refers to it; the later calls find both because they use the
  // same app folder.
  auto put = invoke(Json::parse(R"({"action":"commit","args":{"book":{"id":"b","title":"T"},"nodes":[{"id":"n","bookId":"b"}],"removedIds":[],"records":[]}})"));
  EXPECT_EQ(put.value(), Json(nullptr));
  struct stat info {};
  ASSERT_EQ(::stat(app.folders().app_data.c_str(), &info), 0);
  // st_mode also holds the file type, so only the permission bits are compared.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((app.folders().app_data / "tervalon.sqlite").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  auto list = invoke(Json::parse(R"({"action":"list","args":{"table":"nodes","bookId":"b"}})"));
  // The node was sent with id first and comes back with its keys in alphabetical order, as the
  // JSON type sorts them.
  EXPECT_EQ(list.value().dump(), R"([{"bookId":"b","id":"n"}])");
  auto get = invoke(Json::parse(R"({"action":"get","args":{"table":"books","id":"b"}})"));
  EXPECT_EQ(get.value().dump(), R"({"id":"b","title":"T"})");
}

TEST_F(LocalStorageCommand, RejectsWithTheStoreOrTheShellText) {
  struct Case {
    const char* payload;
    const char* error;
  };
  // The first two payloads have both arguments and fail in the store; a null args counts as
  // present. The last three fail earlier, while the arguments are read.
  const Case cases[] = {
      {R"({"action":"get","args":null})", "Missing table"},
      {R"({"action":"nope","args":{}})", "Unknown storage action"},
      {R"({"args":{}})", "invalid args `action` for command `local_storage`: command local_storage missing required key action"},
      {R"({"action":5,"args":{}})", "invalid args `action` for command `local_storage`: invalid type: integer `5`, expected a string"},
      {R"({"action":"clear"})", "invalid args `args` for command `local_storage`: command local_storage missing required key args"},
  };
  for (const Case& c : cases) EXPECT_EQ(invoke(Json::parse(c.payload)).error(), c.error) << c.payload;
  // Bytes have no keys, so the error names action, the first argument to be read.
  EXPECT_EQ(invoke(shell::Bytes{1, 2}).error(),
            "invalid args `action` for command `local_storage`: command local_storage expected a value for key "
            "action but the IPC call used a bytes payload");
}

TEST_F(LocalStorageCommand, ASystemFailureIsARejectedCallNotADeadProcess) {
  // A file where the data folder should be: the folder cannot be made.
  std::filesystem::create_directories(app.folders().app_data.parent_path());
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the call. The error is then the bare system text.
  std::ofstream(app.folders().app_data) << "in the way";
  EXPECT_EQ(invoke(Json::parse(R"({"action":"clear","args":{}})")).error(), "Not a directory");
}

}  // namespace
}  // namespace tervalon
