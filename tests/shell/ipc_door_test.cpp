/*
 * Checks how a command name from the page is held against the granted permissions and routed to a
 * plugin or to the application's handler. The fixture joins the configured permission set to a
 * door with two recording plugins and one handler. A call goes in with a window label and a local
 * flag, and its response comes back through the reply channel. The recorded names show whether a
 * refused command stopped short of the plugins. The later tests question the permission set and
 * the window patterns directly.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "configuration/application_context.hpp"
#include "platform/shell/ipc_door.hpp"

namespace tervalon::shell {
namespace {

// Records what reached it; answers the commands it knows.
class RecordingPlugin final : public Plugin {
 public:
  // The vector is borrowed, so it must live for as long as calls can reach the plugin.
  RecordingPlugin(std::string name, std::vector<std::string>* seen) : name_(std::move(name)), seen_(seen) {}
  std::string_view name() const override { return name_; }
  // Records the command before deciding, so declined commands show up in the list too. Returning
  // false leaves the call unmoved, and the door can still answer it. To accept, the plugin moves
  // the call out, settles the reply and returns true.
  bool handle(std::string_view command, Invocation& call) override {
    seen_->push_back(name_ + "|" + std::string(command));
    if (command != "read_dir" && command != "basename") return false;
    Invocation taken = std::move(call);
    taken.reply.resolve("ran " + std::string(command));
    return true;
  }

 private:
  std::string name_;
  std::vector<std::string>* seen_;
};

// An empty optional means that no reply has arrived, which differs from a reply that carries an
// error.
struct Settled {
  std::optional<Response> response;
};

// The reply channel holds a reference to settled, so settled must outlive the call and anything
// the call is moved into.
Invocation call_of(std::string command, Settled& settled) {
  Invocation call;
  call.command = std::move(command);
  call.payload = Json::object();
  call.reply = ReplyChannel([&settled](Response response) { settled.response = std::move(response); });
  return call;
}

class DoorTest : public ::testing::Test {
 protected:
  // Members are built in the order of their declaration, so permissions_ is ready when door_
  // receives it.
  DoorTest() : permissions_(configuration::permission_set()), door_(permissions_) {
    EXPECT_TRUE(door_.add_plugin(std::make_unique<RecordingPlugin>("fs", &seen_)).ok());
    EXPECT_TRUE(door_.add_plugin(std::make_unique<RecordingPlugin>("path", &seen_)).ok());
    // Follows the same contract as a plugin: false leaves the call untouched, true means it was
    // moved out and answered.
    door_.set_app_handler([this](Invocation& call) {
      app_seen_.push_back(call.command);
      if (call.command != "local_storage") return false;
      Invocation taken = std::move(call);
      taken.reply.resolve(Json::array());
      return true;
    });
  }

  // Relies on the door answering before it returns, because settled is a local that the reply
  // writes into. If no reply came, the expectation fails and an empty response is returned, so the
  // test can go on without reading an empty optional.
  Response deliver(std::string command, std::string_view window = "main", bool local = true) {
    Settled settled;
    door_.deliver(call_of(std::move(command), settled), window, local);
    EXPECT_TRUE(settled.response.has_value());
    return settled.response.value_or(Response{});
  }

  PermissionSet permissions_;
  IpcDoor door_;
  std::vector<std::string> seen_;
  std::vector<std::string> app_seen_;
};

// In plugin:fs|read_dir the part before the bar selects the plugin and only read_dir is passed on
// to it. A name without the prefix goes to the application handler. The two lists show that
// neither call reached the wrong side.
TEST_F(DoorTest, RoutesGrantedPluginCommandsAndAppCommands) {
  auto plugin = deliver("plugin:fs|read_dir");
  EXPECT_TRUE(plugin.resolved);
  EXPECT_EQ(std::get<Json>(plugin.body), "ran read_dir");
  auto app = deliver("local_storage");
  EXPECT_TRUE(app.resolved);
  EXPECT_EQ(seen_, std::vector<std::string>{"fs|read_dir"});
  EXPECT_EQ(app_seen_, std::vector<std::string>{"local_storage"});
}

// Permission is checked before existence: dialog has no plugin here, yet its ungranted command is
// reported as not allowed. Only a granted command can be reported as not found. Application
// commands skip the grant table, so an unknown one is simply not found, and names must match
// exactly, including letter case and a trailing space.
TEST_F(DoorTest, RefusesWithTheTextsThePageExpects) {
  struct Case {
    const char* command;
    const char* window;
    bool local;
    const char* error;
  };
  const Case cases[] = {
      {"plugin:fs|rename", "main", true, "Command plugin:fs|rename not allowed by ACL"},
      {"plugin:fs|copy_file", "main", true, "Command plugin:fs|copy_file not allowed by ACL"},
      {"plugin:dialog|message", "main", true, "Command plugin:dialog|message not allowed by ACL"},
      {"plugin:app|exit", "main", true, "Command plugin:app|exit not allowed by ACL"},
      {"plugin:fs|read_dir", "other", true, "Command plugin:fs|read_dir not allowed by ACL"},
      {"plugin:fs|read_dir", "main", false, "Command plugin:fs|read_dir not allowed by ACL"},
      {"plugin:fs", "main", true, "Command plugin:fs not allowed by ACL"},
      {"plugin:updater|check", "main", true, "Command plugin:updater|check not found"},  // granted, not registered
      {"plugin:fs|write_file", "main", true, "Command plugin:fs|write_file not found"},  // the plugin declines
      {"no_such_command", "main", true, "Command no_such_command not found"},
      {"Local_storage", "main", true, "Command Local_storage not found"},
      {"local_storage ", "main", true, "Command local_storage  not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Emptied for each case, so the check below speaks of this command alone.
    seen_.clear();
    auto response = deliver(c.command, c.window, c.local);
    EXPECT_FALSE(response.resolved);
    EXPECT_EQ(std::get<Json>(response.body), c.error);
    // A refused command must not reach a plugin. The not-found cases are left out, because
    // write_file does reach fs and is recorded before fs declines it.
    if (std::string(c.error).ends_with("not allowed by ACL")) {
      EXPECT_TRUE(seen_.empty());
    }
  }
}

// Names are the routing key, so a second fs plugin would make the target of plugin:fs commands
// ambiguous.
TEST_F(DoorTest, RefusesASecondPluginOfTheSameName) {
  std::vector<std::string> other;
  auto added = door_.add_plugin(std::make_unique<RecordingPlugin>("fs", &other));
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error(), "plugin fs is already registered");
}

// The exact count makes this test fail when a granted command is added or dropped, so the number
// has to move with the configuration. An exchange of one command for another would keep the count,
// which is why some keys are also checked by name.
TEST(PermissionSet, GrantsTheTableToTheMainWindowsLocalPagesOnly) {
  const auto permissions = configuration::permission_set();
  // With the fs plugin's four for a package written beside the place the reader chose.
  EXPECT_EQ(permissions.granted.size(), 120u);
  EXPECT_TRUE(permissions.denied.empty());
  for (const char* key : {"plugin:dialog|open", "plugin:fs|write_file", "plugin:fs|write_beside",
                          "plugin:fs|commit_beside", "plugin:fs|discard_beside", "plugin:fs|unfinished_beside",
                          "plugin:path|basename",
                          "plugin:opener|open_url", "plugin:updater|install", "plugin:resources|close",
                          "plugin:native-auth|google_sign_in", "plugin:window|title"}) {
    EXPECT_TRUE(permissions.allows(key, "main", true)) << key;
    EXPECT_FALSE(permissions.allows(key, "main", false)) << key;
    // The label mainx begins with main, so this shows that the whole label is compared.
    EXPECT_FALSE(permissions.allows(key, "mainx", true)) << key;
  }
  // local_storage is refused here although the door runs it: application commands are routed
  // without asking this table.
  for (const char* key : {"local_storage", "plugin:fs|rename", "plugin:fs|copy_file", "plugin:app|exit"}) {
    EXPECT_FALSE(permissions.allows(key, "main", true)) << key;
  }
}

TEST(PermissionSet, DeniedGrantsWin) {
  PermissionSet permissions;
  // The same grant goes into both lists, so the second result can only come from denial taking
  // precedence.
  const CommandGrant grant{true, {"*"}};
  permissions.granted["plugin:fs|remove"].push_back(grant);
  EXPECT_TRUE(permissions.allows("plugin:fs|remove", "main", true));
  permissions.denied["plugin:fs|remove"].push_back(grant);
  EXPECT_FALSE(permissions.allows("plugin:fs|remove", "main", true));
}

// A pattern has to cover the whole label. In ma*n against maiiin the star takes iii; *-editor
// fails on book-editor2 because the 2 is left over. A star may also stand for the entire label.
TEST(WindowPattern, MatchesGlobsAndRefusesMalformedPatterns) {
  EXPECT_TRUE(window_pattern_matches("main", "main"));
  EXPECT_FALSE(window_pattern_matches("main", "main2"));
  EXPECT_FALSE(window_pattern_matches("main", "mai"));
  EXPECT_TRUE(window_pattern_matches("*", "anything"));
  EXPECT_TRUE(window_pattern_matches("ma*n", "maiiin"));
  EXPECT_TRUE(window_pattern_matches("*-editor", "book-editor"));
  EXPECT_FALSE(window_pattern_matches("*-editor", "book-editor2"));
  EXPECT_TRUE(validate_window_pattern("main").ok());
  EXPECT_FALSE(validate_window_pattern("").ok());
  EXPECT_FALSE(validate_window_pattern("ma in").ok());
}

}  // namespace
}  // namespace tervalon::shell
