/*
 * Checks that a native-auth command gets its one answer even when its flow blocks, throws or is
 * never started. Calls enter through the plugin, through the dispatcher with chosen services, or
 * straight through run_command, and a ReplyProbe shows what came back. HeldFlow keeps a sign-in
 * waiting so that other calls can overlap it. The later tests replace the flow or the function
 * that starts its task, to break one step at a time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "native-auth/command_frame.hpp"
#include "native-auth/native_auth_plugin.hpp"
#include "tests/shell-fakes/fake_app.hpp"

namespace tervalon::native_auth {
namespace {

using shell::Json;
using testing::ReplyProbe;

// Twenty characters from the permitted set, so the challenge rule lets it through.
const std::string kNonce = "nonce-0123456789_abc";
// Valid arguments, so a failed sign-in in these tests comes from the flow or from starting it.
const Json kSignIn = {{"nonce", kNonce}, {"serverClientId", "42.apps.googleusercontent.com"}};
// What the shell's reply channel says when a call is dropped unanswered: a
// command must never leave a call to it.
const std::string kDropped = "the command ended without an answer";

// A flow that holds its thread until the test lets it go, and lets only one
// flow at a time past its start, as the real one does.
class HeldFlow {
 public:
  // The returned function keeps a pointer to this object, which must therefore outlive every call
  // of it.
  DesktopSignIn flow() {
    return [this](const shell::AppHandle&, const std::string& nonce) -> DesktopSignInResult {
      // Tests and sets the flag in one step, so of two callers at once only one gets past. The
      // other leaves without touching the mutex or the started count.
      if (running_.exchange(true)) return SignInFailed{"Google sign-in is already open"};
      std::unique_lock lock(mutex_);
      ++started_;
      changed_.notify_all();
      // Waiting gives up the mutex, which lets release() take it. The predicate covers a false
      // wake-up and a release that came before the wait.
      changed_.wait(lock, [&] { return released_; });
      // Reached only by the caller that set the flag, so a refused one cannot clear it.
      running_ = false;
      return IdToken{"token:" + nonce};
    };
  }
  // Returns false after five seconds, so a flow that never starts fails the test and does not hang
  // it.
  bool wait_started(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return started_ >= count; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::atomic<bool> running_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  int started_ = 0;
  bool released_ = false;
};

class CommandFrameTest : public ::testing::Test {
 protected:
  // Goes round the plugin object so that a test can supply its own services. The expectation
  // covers only that the name was recognised; the answer is left to the caller.
  ReplyProbe dispatch(const std::string& command, shell::Payload payload,
                      const std::shared_ptr<const NativeAuthServices>& services) {
    ReplyProbe probe;
    auto call = app.call("plugin:native-auth|" + command, std::move(payload), probe);
    EXPECT_TRUE(dispatch_native_auth_command(command, call, services)) << command;
    return probe;
  }

  // Sets the flow alone and leaves the rest of the services at their defaults.
  static std::shared_ptr<const NativeAuthServices> services(DesktopSignIn flow) {
    return std::make_shared<const NativeAuthServices>(NativeAuthServices{std::move(flow)});
  }

  test_support::TempFolder temp;
  testing::FakeApp app{temp.path()};
};

TEST_F(CommandFrameTest, HundredOverlappingCallsAreEachAnsweredWithTheirOwnReply) {
  HeldFlow held;
  auto plugin = make_native_auth_plugin(held.flow());
  struct Sent {
    ReplyProbe probe;
    Json value;         // when `error` is empty
    std::string error;
  };
  std::vector<Sent> sent;
  // Stores each probe beside the answer it should get, so a reply that went to the wrong call
  // shows up as a mismatch.
  auto send = [&](const std::string& command, Json payload, Json value, std::string error) {
    ReplyProbe probe;
    auto call = app.call("plugin:native-auth|" + command, std::move(payload), probe);
    EXPECT_TRUE(plugin->handle(command, call));
    sent.push_back({probe, std::move(value), std::move(error)});
  };

  // The first sign-in holds its flow; every later one meets the flow's guard.
  send("google_sign_in", kSignIn, {{"idToken", "token:" + kNonce}}, "");
  // Without this wait a later sign-in could enter the flow first, and the first call would get the
  // refusal.
  ASSERT_TRUE(held.wait_started(1));
  for (int i = 0; sent.size() < 100; ++i) {
    const std::string word = i % 2 ? "word" : "two words";
    const std::string tag = std::to_string(i);
    // The remainder by 7 picks the command and the parity of i picks the variant. As 7 is odd,
    // each command meets both: for sign_in, i = 2 sends the too short nonce "2" and i = 9 sends
    // the valid one.
    switch (i % 7) {
      case 0: send("google_sign_out", {{"i", i}}, nullptr, ""); break;
      case 1: send("google_sign_in", kSignIn, nullptr, "Google sign-in is already open"); break;
      case 2: send("sign_in", {{"nonce", i % 2 ? kNonce : tag}}, nullptr,
                   i % 2 ? "Apple login is available only in the native Apple app" : "Invalid authorization challenge");
        break;
      case 3: send("open_dictionary", {{"word", word}}, nullptr,
                   i % 2 ? "Use the platform dictionary" : "Select one English word");
        break;
      case 4: send("analytics_event", {{"name", i % 2 ? "screen_view" : tag}}, nullptr,
                   i % 2 ? "Native analytics is not configured for this platform" : "Unsupported analytics event");
        break;
      case 5: send("analytics_consent", {{"accepted", i % 2 == 0}}, nullptr,
                   "Native analytics is not configured for this platform");
        break;
      case 6: send("pick_document", {{"i", i}}, nullptr, "Use the platform book picker"); break;
    }
  }
  // Everything but the held sign-in answers while it still waits.
  for (std::size_t i = 1; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    if (sent[i].error.empty()) {
      EXPECT_EQ(sent[i].probe.value(), sent[i].value);
    } else {
      EXPECT_EQ(sent[i].probe.error(), sent[i].error);
    }
  }
  // Still silent after 99 other replies, so none of them was delivered to this call.
  EXPECT_FALSE(sent[0].probe.answered());
  held.release();
  EXPECT_EQ(sent[0].probe.value(), sent[0].value);
  for (const auto& s : sent) EXPECT_NE(s.probe.error(), kDropped);
}

TEST_F(CommandFrameTest, AFlowThatThrowsIsAnsweredAsAFailedAuthorization) {
  int flows = 0;
  auto throwing = services([&](const shell::AppHandle&, const std::string&) -> DesktopSignInResult {
    // Only the first run throws, which lets the same services show that the next call works.
    if (++flows == 1) throw std::runtime_error("the flow broke");
    return IdToken{"after"};
  });
  EXPECT_EQ(dispatch("google_sign_in", kSignIn, throwing).error(), "Google authorization failed");
  // Nothing was left behind: the next call runs its own flow.
  EXPECT_EQ(dispatch("google_sign_in", kSignIn, throwing).value(), Json({{"idToken", "after"}}));
  // An empty flow function ends in the same sentence as one that throws.
  EXPECT_EQ(dispatch("google_sign_in", kSignIn, services(nullptr)).error(), "Google authorization failed");
}

TEST_F(CommandFrameTest, ASignInWhoseTaskCannotStartIsAnsweredAndNeverRunsItsFlow) {
  std::atomic<int> flows{0};
  runtime::Task stranded;
  auto counted = [&](const shell::AppHandle&, const std::string&) -> DesktopSignInResult {
    ++flows;
    return IdToken{"late"};
  };
  // The pool queued the task, then could not start a thread for it.
  auto cannot_start = std::make_shared<const NativeAuthServices>(NativeAuthServices{
      counted, [&](shell::AppHandle&, runtime::Task task) {
        // The task is kept before the throw, so it can still be run after its start was reported
        // as failed.
        stranded = std::move(task);
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }});
  auto probe = dispatch("google_sign_in", kSignIn, cannot_start);
  EXPECT_EQ(probe.error(), "Google authorization failed");
  // A thread that frees up later finds the call already answered.
  ASSERT_TRUE(stranded);
  // Run by hand after the rejection, the task must notice that the call is answered: the flow
  // count stays at zero and the first answer stands.
  stranded();
  EXPECT_EQ(flows.load(), 0);
  EXPECT_EQ(probe.error(), "Google authorization failed");

  // The pool dropped the task without running it.
  auto dropped = std::make_shared<const NativeAuthServices>(
      NativeAuthServices{counted, [](shell::AppHandle&, runtime::Task task) { task = nullptr; }});
  // Nothing ever runs this task, so the answer has to come without it.
  EXPECT_EQ(dispatch("google_sign_in", kSignIn, dropped).error(), "Google authorization failed");
  EXPECT_EQ(flows.load(), 0);

  // Refused arguments never reach the pool.
  auto unreachable = std::make_shared<const NativeAuthServices>(NativeAuthServices{
      counted, [](shell::AppHandle&, runtime::Task) { ADD_FAILURE() << "a refused call reached the pool"; }});
  // The nonce is too short, so the refusal comes before any task is started.
  EXPECT_EQ(dispatch("google_sign_in", Json{{"nonce", "bad"}, {"serverClientId", "x"}}, unreachable).error(),
            "Invalid authorization challenge");
}

TEST_F(CommandFrameTest, ACommandThatThrowsIsAnsweredWithItsFault) {
  // Holds no flow; the commands given to run_command below do not use the services.
  const NativeAuthServices none{};
  ReplyProbe probe;
  auto call = app.call("pick_document", Json::object(), probe);
  // The answer is the text passed in here, not the exception's own message.
  run_command([](const shell::Invocation&, const NativeAuthServices&) { throw std::bad_alloc(); },
              "the pick_document command failed", call, none);
  EXPECT_EQ(probe.error(), "the pick_document command failed");

  // A command that answered and then threw keeps its answer.
  ReplyProbe answered;
  auto second = app.call("google_sign_out", Json::object(), answered);
  run_command(
      [](const shell::Invocation& c, const NativeAuthServices&) {
        // The call is answered before the throw, so the failure text that follows must not replace
        // the value.
        c.reply.resolve(nullptr);
        throw std::runtime_error("late");
      },
      "the google_sign_out command failed", second, none);
  EXPECT_EQ(answered.value(), Json(nullptr));
}

}  // namespace
}  // namespace tervalon::native_auth
