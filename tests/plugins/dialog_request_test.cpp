#include "platform/plugins/dialog/dialog_request.hpp"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <fstream>

#include "tests/shell-fakes/fake_app.hpp"

namespace tervalon::plugins {
namespace {

using shell::Json;

shell::Invocation dialog_call(const std::string& command, Json args) {
  shell::Invocation call;
  call.command = command;
  call.payload = std::move(args);
  return call;
}

TEST(DialogRequest, ExtensionFiltersIgnoreLetterCase) {
  EXPECT_EQ(extension_pattern("pdf"), "*.[pP][dD][fF]");
  EXPECT_EQ(extension_pattern("*"), "*");
  const std::string pattern = extension_pattern("tervalon");
  for (const char* name : {"book.tervalon", "BOOK.TERVALON", "Book.TerValon"}) {
    EXPECT_EQ(::fnmatch(pattern.c_str(), name, 0), 0) << name;
  }
  for (const char* name : {"book.tervalonx", "book.pdf", "tervalon"}) {
    EXPECT_NE(::fnmatch(pattern.c_str(), name, 0), 0) << name;
  }
  EXPECT_EQ(::fnmatch(extension_pattern("b[1]").c_str(), "x.B[1]", 0), 0);
}

TEST(DialogRequest, ReadsTheOptionsThePageSends) {
  auto open = read_dialog_request(dialog_call(
      "open", {{"options",
                {{"multiple", false}, {"directory", false}, {"fileAccessMode", "copy"},
                 {"filters", {{{"name", "Books"}, {"extensions", {"pdf", "epub", "tervalon", "marginpkg"}}}}}}}}));
  ASSERT_TRUE(open);
  EXPECT_FALSE(open.value().save);
  ASSERT_EQ(open.value().filters.size(), 1u);
  EXPECT_EQ(open.value().filters[0].name, "Books");
  EXPECT_EQ(open.value().filters[0].patterns.size(), 4u);

  auto save = read_dialog_request(dialog_call(
      "save", {{"options", {{"defaultPath", "Moby.tervalon"},
                            {"filters", {{{"name", "Tervalon package"}, {"extensions", {"tervalon"}}}}}}}}));
  ASSERT_TRUE(save);
  EXPECT_TRUE(save.value().save);
  EXPECT_EQ(save.value().default_path, "Moby.tervalon");

  EXPECT_TRUE(read_dialog_request(dialog_call("open", Json::object())));
  EXPECT_EQ(read_dialog_request(dialog_call("open", {{"options", {{"multiple", "no"}}}})).error(),
            "invalid args `options` for command `open`: invalid type: string \"no\", expected a boolean");
  EXPECT_EQ(read_dialog_request(dialog_call("open", {{"options", {{"filters", {{{"name", "x"}}}}}}})).error(),
            "invalid args `options` for command `open`: invalid type: null, expected a sequence");
}

TEST(DialogRequest, PicksJoinTheScopeAsTheirDialogSays) {
  test_support::TempFolder temp;
  const auto root = std::filesystem::canonical(temp.path());
  testing::FakeApp app(root);
  const auto book = root / "book.pdf";
  const auto package = root / "out.tervalon";
  std::ofstream(book) << "%PDF-";

  DialogRequest open;
  EXPECT_EQ(record_pick(app.file_scope(), open, {}), nullptr);
  EXPECT_EQ(record_pick(app.file_scope(), open, {book}), book.string());
  EXPECT_TRUE(app.file_scope().is_picked(book));
  EXPECT_TRUE(app.file_scope().check(book));

  DialogRequest save;
  save.save = true;
  EXPECT_EQ(record_pick(app.file_scope(), save, {package}), package.string());
  EXPECT_TRUE(app.file_scope().check(package));
  EXPECT_FALSE(app.file_scope().is_picked(package));

  DialogRequest many;
  many.multiple = true;
  EXPECT_EQ(record_pick(app.file_scope(), many, {book}), Json::array({book.string()}));
}

}  // namespace
}  // namespace tervalon::plugins
