/*
 * Checks that all copies of a ReplyChannel share one answer, whichever copy or thread gives it.
 * Each test lets its channels go in an inner block and then reads what reached the Recorder, so an
 * answer sent on destruction is counted too.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/shell/invocation.hpp"

namespace tervalon::shell {
namespace {

// The channel's callback captures this, so a Recorder must outlive every channel made from it.
struct Recorder {
  std::mutex mutex;
  std::vector<Response> answers;
  ReplyChannel channel() {
    return ReplyChannel([this](Response response) {
      std::lock_guard lock(mutex);
      answers.push_back(std::move(response));
    });
  }
};

TEST(ReplyChannel, TheFirstAnswerOfAnyCopyCounts) {
  Recorder recorder;
  {
    ReplyChannel reply = recorder.channel();
    ReplyChannel copy = reply;
    EXPECT_FALSE(copy.answered());
    copy.resolve_bytes(Bytes{1, 2});
    reply.reject("too late");
    reply.resolve(1);
    EXPECT_TRUE(reply.answered());
  }
  ASSERT_EQ(recorder.answers.size(), 1u);
  EXPECT_TRUE(recorder.answers[0].resolved);
  EXPECT_EQ(std::get<Bytes>(recorder.answers[0].body), (Bytes{1, 2}));
}

TEST(ReplyChannel, ACallDroppedUnansweredIsRejectedOnce) {
  Recorder recorder;
  {
    // Neither copy answers, so the rejection can come only from their destruction, and two copies
    // must not send two.
    ReplyChannel reply = recorder.channel();
    ReplyChannel copy = reply;
  }
  ASSERT_EQ(recorder.answers.size(), 1u);
  EXPECT_FALSE(recorder.answers[0].resolved);
  EXPECT_TRUE(std::get<Json>(recorder.answers[0].body).is_string());
}

TEST(ReplyChannel, RacingThreadsAnswerExactlyOnce) {
  for (int round = 0; round < 50; ++round) {
    Recorder recorder;
    {
      ReplyChannel reply = recorder.channel();
      std::vector<std::thread> threads;
      // Each thread owns a copy of the channel; the joins let the answers be read below without
      // the lock.
      for (int i = 0; i < 4; ++i) threads.emplace_back([reply, i] { reply.resolve(i); });
      for (auto& thread : threads) thread.join();
    }
    ASSERT_EQ(recorder.answers.size(), 1u);
  }
}

}  // namespace
}  // namespace tervalon::shell
