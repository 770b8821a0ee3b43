/*
 * Drives the native-auth plugin through the IPC door and checks that the permission set decides
 * which commands reach it. Each test builds a door from a permission set, adds the plugin and
 * delivers commands with a probe that holds the reply, so the error text tells whether the door or
 * the plugin answered. The fake sign-in flow raises a counter in the fixture, which shows whether
 * a refused command started a flow all the same.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "configuration/application_context.hpp"
#include "native-auth/native_auth_plugin.hpp"
#include "platform/shell/ipc_door.hpp"
#include "tests/shell-fakes/fake_app.hpp"

namespace tervalon::native_auth {
namespace {

using shell::Json;
using testing::ReplyProbe;

// Bare names; both tests put "plugin:native-auth|" in front to get the name the grants use. A
// command left out here has its grant checked by neither test.
const char* const kCommands[] = {"google_sign_in", "google_sign_out", "sign_in", "pick_document",
                                 "open_dictionary", "analytics_consent", "analytics_event"};

// The door with the program's permission set less the grant of one command.
class NativeAuthDoorTest : public ::testing::Test {
 protected:
  ReplyProbe deliver(shell::IpcDoor& door, const std::string& command, Json payload) {
    ReplyProbe probe;
    door.deliver(app.call(command, std::move(payload), probe), "main", true);
    return probe;
  }

  // The callback holds a pointer to the fixture, so the door that owns the plugin must go before
  // the fixture does; both tests keep it as a local.
  shell::PluginPtr plugin() {
    return make_native_auth_plugin([this](const shell::AppHandle&, const std::string&) -> DesktopSignInResult {
      ++flows;
      return IdToken{"token"};
    });
  }

  // Must stay above app, whose initializer reads temp.path(): members are built in this order and
  // destroyed in reverse.
  test_support::TempFolder temp;
  testing::FakeApp app{temp.path()};
  std::atomic<int> flows{0};
};

TEST_F(NativeAuthDoorTest, ACommandWithoutItsGrantIsRefusedBeforeThePluginRuns) {
  const Json sign_in_args = {{"nonce", "abcdefghijklmnop"}, {"serverClientId", "1.apps.googleusercontent.com"}};
  for (const char* missing : kCommands) {
    SCOPED_TRACE(missing);
    auto permissions = configuration::permission_set();
    const std::string name = "plugin:native-auth|" + std::string(missing);
    // Demands that the grant was there to remove; a misspelt name would otherwise be refused for
    // the wrong reason and the test would still pass.
    ASSERT_EQ(permissions.granted.erase(name), 1u);
    shell::IpcDoor door(permissions);
    ASSERT_TRUE(door.add_plugin(plugin()).ok());

    EXPECT_EQ(deliver(door, name, sign_in_args).error(), "Command " + name + " not allowed by ACL");
    EXPECT_EQ(flows.load(), 0);
    // The commands that keep their grant still answer.
    const bool sign_out_granted = std::string(missing) != "google_sign_out";
    // Normally google_sign_out is the command that still works. When its own grant is the missing
    // one, sign_in stands in, and its Apple message comes from past the door, which proves the
    // call got through.
    EXPECT_EQ(deliver(door, sign_out_granted ? "plugin:native-auth|google_sign_out" : "plugin:native-auth|sign_in",
                      sign_in_args)
                  .error(),
              sign_out_granted ? "<resolved>" : "Apple login is available only in the native Apple app");
  }
}

TEST_F(NativeAuthDoorTest, TheProgramsPermissionSetGrantsAllSevenToTheMainWindowsPagesOnly) {
  const auto permissions = configuration::permission_set();
  shell::IpcDoor door(permissions);
  ASSERT_TRUE(door.add_plugin(plugin()).ok());
  for (const char* command : kCommands) {
    const std::string name = "plugin:native-auth|" + std::string(command);
    EXPECT_TRUE(permissions.allows(name, "main", true)) << name;
    // Empty arguments may well make a command fail, so only the door's refusal is ruled out here,
    // not other errors.
    EXPECT_NE(deliver(door, name, Json::object()).error(), "Command " + name + " not allowed by ACL");
    ReplyProbe other_page;
    door.deliver(app.call(name, Json::object(), other_page), "main", false);
    EXPECT_EQ(other_page.error(), "Command " + name + " not allowed by ACL");
  }
  // A name the set does not grant never reaches the plugin's name match.
  EXPECT_EQ(deliver(door, "plugin:native-auth|Sign_in", Json::object()).error(),
            "Command plugin:native-auth|Sign_in not allowed by ACL");
}

}  // namespace
}  // namespace tervalon::native_auth
