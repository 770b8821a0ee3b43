#include "src/commands/page_copies.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "src/commands/dispatch_app_command.hpp"
#include "tests/shell-fakes/fake_app.hpp"

namespace tervalon {
namespace {

namespace fs = std::filesystem;
using shell::Json;
using testing::ReplyProbe;

const std::string kKeptId = "6f1c2a8e-0000-4000-8000-0000000000a1";
const std::string kDroppedId = "6f1c2a8e-0000-4000-8000-0000000000a2";

// Copies made for a page through the app's door, then the page going.
class PageCopiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::canonical(temp.path());
    source = root / "Picked.pdf";
    std::ofstream(source, std::ios::binary) << "%PDF-1.7 a picked book";
    app.file_scope().allow_picked(source);
  }

  Json import(const std::string& id) {
    ReplyProbe probe;
    auto call = app.call("import_native_document", Json{{"uri", source.string()}, {"id", id}}, probe);
    EXPECT_TRUE(commands.dispatch_app_command(call));
    return probe.value();
  }
  Json store(const std::string& action, Json args) {
    ReplyProbe probe;
    auto call = app.call("local_storage", Json{{"action", action}, {"args", std::move(args)}}, probe);
    EXPECT_TRUE(commands.dispatch_app_command(call));
    return probe.value();
  }
  bool copy_exists(const std::string& id) const { return fs::exists(app.folders().app_data / "books" / (id + ".bin")); }
  // The removal runs on the runtime once the page has gone.
  bool eventually_gone(const std::string& id) const {
    for (int i = 0; i < 5000 && copy_exists(id); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !copy_exists(id);
  }

  test_support::TempFolder temp;
  fs::path root;
  fs::path source;
  testing::FakeApp app{temp.path()};
  AppCommands commands;
};

TEST_F(PageCopiesTest, APageThatGoesTakesTheCopiesNoRecordNames) {
  ASSERT_TRUE(import(kKeptId).is_array());
  ASSERT_TRUE(import(kDroppedId).is_array());
  // The first import was committed; the second was still being checked when the page went.
  EXPECT_EQ(store("put", Json{{"table", "books"}, {"values", {{{"id", kKeptId}, {"filePath", "books/" + kKeptId + ".bin"}}}}}),
            Json(nullptr));

  app.page_gone();
  EXPECT_TRUE(eventually_gone(kDroppedId));
  EXPECT_TRUE(copy_exists(kKeptId));

  // The next page's copies are its own: the first page's going left them alone.
  ASSERT_TRUE(import(kDroppedId).is_array());
  EXPECT_TRUE(copy_exists(kDroppedId));
}

TEST_F(PageCopiesTest, ACopyFinishedAfterItsPageWentIsRemoved) {
  ASSERT_TRUE(import(kKeptId).is_array()) << "the door listens from its first call";
  PageCopies copies;
  const std::uint64_t page = copies.page();
  copies.page_gone();
  EXPECT_FALSE(copies.copied(page, kDroppedId + ".bin")) << "the page it was made for went";
  EXPECT_TRUE(copies.copied(copies.page(), kKeptId + ".bin"));
  EXPECT_EQ(copies.page_gone().copies, std::vector<std::string>{kKeptId + ".bin"});
}

TEST_F(PageCopiesTest, TheCheckWaitsForTheStoreCallsOfThePageThatWent) {
  PageCopies copies;
  const std::uint64_t commit = copies.store_call_started();
  const auto gone = copies.page_gone();
  // A call of the next page does not hold the check up.
  copies.store_call_started();
  EXPECT_FALSE(copies.wait_for_store_calls(gone.store_calls, std::chrono::milliseconds(1)))
      << "a commit of the page is under way";
  copies.store_call_ended(commit);
  EXPECT_TRUE(copies.wait_for_store_calls(gone.store_calls, std::chrono::seconds(5)));
}

}  // namespace
}  // namespace tervalon
