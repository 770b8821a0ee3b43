// Every start-up failure ends the process with status 101 and its message;
// nothing is sent before the crash-report client has started, and a panic
// after that reaches the endpoint scrubbed before its message is printed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "tests/crash/loopback_endpoint.hpp"
#include "tests/support/child_wait.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/temp_folder.hpp"

extern char** environ;

namespace tervalon {
namespace {

using namespace std::chrono_literals;
using crash::testing::LoopbackEndpoint;

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

// What one run left behind: the exit status, or -1 when the probe was killed or ended by a signal,
// its whole standard error, and the time counted from just before the spawn.
struct Started {
  int status = -1;
  std::string standard_error;
  std::chrono::steady_clock::duration took{};
};

// Runs the probe with no display, no proxy and its own XDG folders; its
// standard error goes to a file that the endpoint hook can look at.
class Probe {
 public:
  Probe() : root_(folder_.path()), stderr_path_(root_ / "stderr") {}

  // May be called while the probe is still running; it gives an empty string as long as the file
  // is missing or empty.
  std::string printed_so_far() const { return test_support::file_text(stderr_path_); }

  // Spawns the probe with config and mode as its two arguments, waits for its end and then reads
  // the file, so the text is complete. Throws when the probe cannot be spawned.
  Started run(const std::string& config, const std::string& mode) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
      const std::string_view item(*entry);
      const auto name = item.substr(0, item.find('='));
      // Names are compared without their value. Dropping everything that starts with XDG_ also
      // removes variables that are not set again below.
      if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name.ends_with("_proxy") || name.ends_with("_PROXY") ||
          name.starts_with("XDG_")) {
        continue;
      }
      environment.emplace_back(item);
    }
    for (const char* xdg : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
      environment.push_back(std::string(xdg) + "=" + (root_ / xdg).string());
    }
    // These pointers lead into the strings of environment, so they are taken only once it is
    // complete: a later push_back could move the strings and leave them dangling.
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC makes each run start with an empty file, so a second run does not show the text of
    // the first.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::string program = STARTUP_PROBE;
    std::vector<char*> argv{program.data(), const_cast<char*>(config.c_str()), const_cast<char*>(mode.c_str()),
                            nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    // posix_spawn returns the error number itself, and pid is meaningful only when that is 0.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start the probe");

    Started started;
    const test_support::ChildEnd end = test_support::wait_for_child(pid, start, crash::testing::kProbeRunLimit);
    started.took = end.took;
    started.status = end.exit_status;
    started.standard_error = printed_so_far();
    return started;
  }

 private:
  // Members are initialised in the order of declaration: root_ needs folder_ and stderr_path_
  // needs root_, so the three must stay in this order.
  test_support::TempFolder folder_;
  std::filesystem::path root_;
  std::filesystem::path stderr_path_;
};

// The DSN is pasted in without escaping, so it must contain no quote or backslash. The
// tervalon-web entry is a decoy with a different address.
std::string config_with_dsn(const std::string& dsn) {
  return R"({"organization":"tervalon","projects":{"tervalon-web":"http://x@127.0.0.1:9/1","tervalon-windows":")" +
         dsn + R"("}})";
}

TEST(StartupFailure, EndsBeforeTheClientStartsAndSendsNothing) {
  LoopbackEndpoint endpoint(LoopbackEndpoint::Mode::answer);
  const std::string dsn = endpoint.dsn(kKey, "42");
  struct Case {
    std::string config;
    std::string message;
  };
  // The first text lacks its last brace, the second has the DSN outside projects, and the third
  // has it under tervalon-web only. All three carry the live endpoint's DSN, so a report sent by
  // mistake could arrive there and be noticed.
  const Case cases[] = {
      {"{\"projects\":{\"tervalon-windows\":\"" + dsn + "\"}", "Valid Sentry client configuration: "},
      {R"({"organization":"tervalon","tervalon-windows":")" + dsn + "\"}",
       "Sentry client configuration has no projects"},
      {R"({"projects":{"tervalon-windows":42,"tervalon-web":")" + dsn + "\"}}",
       "Sentry client configuration has no tervalon-windows DSN"},
      {config_with_dsn("not a dsn"), "invalid value for DSN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    Probe probe;
    const Started started = probe.run(c.config, "panic");
    EXPECT_EQ(started.status, 101);
    EXPECT_NE(started.standard_error.find("thread 'main' panicked: " + c.message), std::string::npos)
        << started.standard_error;
    // The probe was told to fail while building the context; the absence of that message shows
    // that the configuration was refused first.
    EXPECT_EQ(started.standard_error.find("context failed"), std::string::npos);
  }
  EXPECT_TRUE(endpoint.wait_for(1, 200ms).empty());
}

TEST(StartupFailure, APanicBuildingTheContextIsReportedScrubbedThenOneLine) {
  Probe probe;
  // Tells a hook that never ran from one that ran and found nothing printed, which leaves an empty
  // string.
  std::string printed_at_report = "(no report)";
  // The hook refers to probe and printed_at_report, so the endpoint is declared after them and
  // destroyed before them.
  LoopbackEndpoint endpoint(LoopbackEndpoint::Mode::answer,
                            [&](const crash::testing::HttpRequest&) { printed_at_report = probe.printed_so_far(); });
  const Started started = probe.run(config_with_dsn(endpoint.dsn(kKey, "42")), "panic");

  EXPECT_EQ(started.status, 101);
  // The local output keeps the full message, address included; only the event that is sent is
  // scrubbed.
  EXPECT_EQ(started.standard_error,
            "thread 'tervalon-start' panicked: context failed for reader ana@example.net\n"
            "the generated application context panicked during creation\n");
  const auto requests = endpoint.wait_for(1, 0ms);  // also orders the hook's write before the read below
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(printed_at_report, "");  // reported before anything was printed
  // The raw body is searched, not just the parsed event, so the address may not appear in any part
  // of the envelope.
  EXPECT_EQ(requests[0].body.find("ana@example.net"), std::string::npos);
  const auto event = crash::testing::read_envelope(requests[0].body).event;
  EXPECT_EQ(event.at("level"), "fatal");
  EXPECT_EQ(event.at("release"), "tervalon@1.1.2");
  EXPECT_EQ(event.at("environment"), "production");
  const auto& exceptions = event.at("exception").at("values");
  ASSERT_EQ(exceptions.size(), 1u);
  EXPECT_EQ(exceptions[0].at("type"), "panic");
  EXPECT_EQ(exceptions[0].at("value"), "[message redacted]");
  for (const char* gone : {"message", "logentry", "user", "request", "extra", "breadcrumbs", "server_name"}) {
    // A field may be absent or present but empty; the contains check comes first because at()
    // throws for a missing key.
    EXPECT_FALSE(event.contains(gone) && !event.at(gone).empty()) << gone;
  }
}

TEST(StartupFailure, ASilentEndpointDoesNotHoldTheExit) {
  Probe probe;
  LoopbackEndpoint endpoint(LoopbackEndpoint::Mode::silent);
  const Started started = probe.run(config_with_dsn(endpoint.dsn(kKey, "42")), "panic");
  EXPECT_EQ(started.status, 101);
  // The probe has already ended, so its request must be there without further waiting.
  EXPECT_EQ(endpoint.wait_for(1, 0ms).size(), 1u);
  EXPECT_LT(started.took, crash::testing::kWellShortOfTheSendTimeOut);
}

TEST(StartupFailure, AShellThatCannotBuildEndsWithItsError) {
  Probe probe;
  // An empty DSN is accepted, so the start goes on to the shell, which fails with no display to
  // open. Only the fixed start of the message is compared.
  const Started started = probe.run(config_with_dsn(""), "real");
  EXPECT_EQ(started.status, 101);
  EXPECT_NE(started.standard_error.find("thread 'main' panicked: error while running Tervalon: "), std::string::npos)
      << started.standard_error;
}

}  // namespace
}  // namespace tervalon
