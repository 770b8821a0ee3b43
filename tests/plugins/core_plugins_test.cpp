#include <gtest/gtest.h>

#include "platform/plugins/plugins.hpp"
#include "tests/shell-fakes/fake_app.hpp"

namespace tervalon::plugins {
namespace {

using shell::Json;
using testing::ReplyProbe;

class CorePluginsTest : public ::testing::Test {
 protected:
  ReplyProbe send(shell::Plugin& plugin, const std::string& command, shell::Payload payload) {
    ReplyProbe probe;
    auto call = app.call("plugin:" + std::string(plugin.name()) + "|" + command, std::move(payload), probe);
    EXPECT_TRUE(plugin.handle(command, call)) << command;
    return probe;
  }

  test_support::TempFolder temp;
  testing::FakeApp app{temp.path()};
};

TEST_F(CorePluginsTest, PathCommandsAnswerLexically) {
  auto plugin = make_path_plugin();
  struct Case {
    std::string command;
    Json args;
    Json answer;  // a text answer is the rejection when `fails`
    bool fails = false;
  };
  const std::string data = app.folders().app_data.string();
  const Case cases[] = {
      {"basename", {{"path", "/home/reader/Books/Moby Dick.PDF"}}, "Moby Dick.PDF"},
      {"basename", {{"path", "/home/reader/Books/"}}, "Books"},
      {"basename", {{"path", "notes.tervalon"}, {"ext", ".tervalon"}}, "notes"},
      {"basename", {{"path", "/"}}, "Could not get path basename", true},
      {"basename", {{"path", "a/.."}}, "Could not get path basename", true},
      {"basename", Json::object(), "invalid args `path` for command `basename`: command basename missing required key path", true},
      {"dirname", {{"path", "/home/reader/book.pdf"}}, "/home/reader"},
      {"dirname", {{"path", "/book.pdf"}}, "/"},
      {"extname", {{"path", "/a/archive.tar.gz"}}, "gz"},
      {"extname", {{"path", "/a/.hidden"}}, "Could not get path extension", true},
      {"is_absolute", {{"path", "/a"}}, true},
      {"is_absolute", {{"path", "a/b"}}, false},
      {"join", {{"paths", {"a", "b/", "../c", "d.pdf"}}}, "a/c/d.pdf"},
      {"join", {{"paths", {"a", "/b"}}}, "/b"},
      {"normalize", {{"path", "/a//b/./c/../d/"}}, "/a/b/d"},
      {"resolve_directory", {{"directory", 14}, {"path", "books"}}, data + "/books"},
      {"resolve_directory", {{"directory", 2}}, "unknown base directory 2", true},
  };
  for (const auto& c : cases) {
    auto probe = send(*plugin, c.command, c.args);
    if (c.fails) {
      EXPECT_EQ(probe.error(), c.answer.get<std::string>()) << c.args.dump();
    } else {
      EXPECT_EQ(probe.value(), c.answer) << c.args.dump();
    }
  }
}

TEST_F(CorePluginsTest, AppAnswersNameAndVersion) {
  auto plugin = make_app_plugin("Tervalon - Orvessa", "1.1.2");
  EXPECT_EQ(send(*plugin, "name", Json::object()).value(), "Tervalon - Orvessa");
  EXPECT_EQ(send(*plugin, "version", Json::object()).value(), "1.1.2");
  ReplyProbe probe;
  auto call = app.call("plugin:app|exit", Json::object(), probe);
  EXPECT_FALSE(plugin->handle("exit", call));
}

TEST_F(CorePluginsTest, ResourcesCloseReleasesEachIdOnce) {
  auto table = std::make_shared<shell::ResourceTable>();
  auto held = std::make_shared<int>(5);
  const shell::ResourceId id = table->add(held);
  auto plugin = make_resources_plugin(table);
  EXPECT_EQ(held.use_count(), 2);
  EXPECT_EQ(send(*plugin, "close", Json{{"rid", id}}).value(), nullptr);
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(send(*plugin, "close", Json{{"rid", id}}).error(), "resource id " + std::to_string(id) + " is invalid");
  EXPECT_EQ(send(*plugin, "close", Json{{"rid", "1"}}).error(),
            "invalid args `rid` for command `close`: invalid type: string \"1\", expected u32");
}

}  // namespace
}  // namespace tervalon::plugins
