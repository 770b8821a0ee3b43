// The panic convention end to end, in a child process: the report reaches the
// endpoint scrubbed before the message is printed, and the process ends with 101.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/crash/crash.hpp"
#include "tests/crash/loopback_endpoint.hpp"
#include "tests/support/child_wait.hpp"

extern char** environ;

namespace tervalon::crash {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackEndpoint;
using files::UniqueFd;

struct ProbeRun {
  int exit_status = -1;
  std::string standard_error;
  std::chrono::steady_clock::duration took{};
};

// Runs the probe with its standard error on a pipe; `stderr_fd` is published
// for the endpoint's hook while the probe runs. The probe's few lines fit the
// pipe's buffer.
ProbeRun run_probe(const std::string& dsn, const std::string& mode, std::atomic<int>& stderr_fd) {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  UniqueFd read_end(pipe_ends[0]), write_end(pipe_ends[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDERR_FILENO);
  // A proxy from the environment must not stand between the probe and loopback.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    if (std::strncmp(*entry, "http_proxy=", 11) != 0 && std::strncmp(*entry, "HTTP_PROXY=", 11) != 0 &&
        std::strncmp(*entry, "all_proxy=", 10) != 0 && std::strncmp(*entry, "ALL_PROXY=", 10) != 0) {
      environment.emplace_back(*entry);
    }
  }
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = CRASH_PANIC_PROBE;
  std::vector<char*> argv = {program.data(), const_cast<char*>(dsn.c_str()), const_cast<char*>(mode.c_str()),
                             nullptr};

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start the probe");
  write_end = UniqueFd();
  stderr_fd = read_end.get();

  // Standard error is read only after the probe ended, so that a line printed
  // before the report would still sit in the pipe when the endpoint looks.
  ProbeRun run;
  const test_support::ChildEnd end = test_support::wait_for_child(pid, start, testing::kProbeRunLimit);
  run.took = end.took;
  stderr_fd = -1;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(read_end.get(), buffer, sizeof buffer)) > 0) {
    run.standard_error.append(buffer, static_cast<std::size_t>(got));
  }
  run.exit_status = end.exit_status;
  return run;
}

bool has_unread_data(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return ::poll(&ready, 1, 0) > 0;
}

TEST(PanicReport, ReachesTheEndpointScrubbedBeforeTheMessageIsPrinted) {
  for (const std::string mode : {"panic", "throw"}) {
    SCOPED_TRACE(mode);
    std::atomic<int> stderr_fd = -1;
    std::atomic<bool> printed_before_report = false;
    LoopbackEndpoint endpoint(LoopbackEndpoint::Mode::answer, [&](const testing::HttpRequest&) {
      if (has_unread_data(stderr_fd)) printed_before_report = true;
    });

    const ProbeRun run = run_probe(endpoint.dsn("0123456789abcdef0123456789abcdef", "42"), mode, stderr_fd);
    EXPECT_EQ(run.exit_status, 101);
    EXPECT_EQ(run.standard_error, "thread 'probe-worker' panicked: secret text of ana@example.net\n");
    EXPECT_FALSE(printed_before_report);

    const auto requests = endpoint.wait_for(1, 0ms);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body.find("secret"), std::string::npos);
    const auto event = testing::read_envelope(requests[0].body).event;
    EXPECT_EQ(event.at("level"), "fatal");
    const auto& exceptions = event.at("exception").at("values");
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_EQ(exceptions[0].at("type"), "panic");
    EXPECT_EQ(exceptions[0].at("value"), "[message redacted]");
    EXPECT_FALSE(exceptions[0].at("stacktrace").at("frames").empty());
    EXPECT_EQ(event.at("threads").at("values")[0].at("name"), "probe-worker");
    for (const char* gone : {"message", "logentry", "user", "request", "extra", "breadcrumbs", "server_name"}) {
      EXPECT_FALSE(event.contains(gone)) << gone;
    }
  }
}

TEST(PanicReport, SilentEndpointDoesNotHoldTheProcess) {
  std::atomic<int> stderr_fd = -1;
  LoopbackEndpoint endpoint(LoopbackEndpoint::Mode::silent);
  const ProbeRun run = run_probe(endpoint.dsn("0123456789abcdef0123456789abcdef", "42"), "panic", stderr_fd);
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_EQ(run.standard_error, "thread 'probe-worker' panicked: secret text of ana@example.net\n");
  EXPECT_EQ(endpoint.wait_for(1, 0ms).size(), 1u);
  EXPECT_LT(run.took, testing::kWellShortOfTheSendTimeOut);
}

TEST(PanicReport, WithoutAClientOnlyPrintsAndExits) {
  EXPECT_EXIT(panic("before the client"), ::testing::ExitedWithCode(101), "thread 'main' panicked: before the client");
}

}  // namespace
}  // namespace tervalon::crash
