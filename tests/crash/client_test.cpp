#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/crash/crash.hpp"
#include "tests/crash/loopback_endpoint.hpp"

namespace tervalon::crash {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackEndpoint;

constexpr char key[] = "0123456789abcdef0123456789abcdef";

TEST(CrashClient, PostsOneEnvelopeWithTheCommonFieldsAfterTheHook) {
  LoopbackEndpoint endpoint(LoopbackEndpoint::Mode::answer);
  std::thread::id hook_thread;
  ClientOptions options{"tervalon@1.1.2", "production", [&hook_thread](Event event) {
                          hook_thread = std::this_thread::get_id();
                          event["tags"]["seen_by_hook"] = "yes";
                          return event;
                        }};
  auto client = Client::start(endpoint.dsn(key, "42"), std::move(options));
  ASSERT_TRUE(client.ok()) << client.error();

  client.value()->capture({{"level", "warning"}, {"culprit", "reader"}});
  EXPECT_TRUE(client.value()->flush(5s));
  EXPECT_EQ(hook_thread, std::this_thread::get_id()) << "the hook runs on the capturing thread";

  const auto requests = endpoint.wait_for(1, 5s);
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.request_line, "POST /api/42/envelope/ HTTP/1.1");
  EXPECT_EQ(request.headers.at("content-type"), "application/x-sentry-envelope");
  EXPECT_NE(request.headers.at("x-sentry-auth").find(std::string("sentry_key=") + key), std::string::npos);

  const auto parts = testing::read_envelope(request.body);
  const auto& event = parts.event;
  EXPECT_EQ(parts.header.at("event_id"), event.at("event_id"));
  EXPECT_EQ(event.at("event_id").get<std::string>().size(), 32u);
  EXPECT_EQ(event.at("level"), "warning") << "members the event has are kept";
  EXPECT_EQ(event.at("culprit"), "reader");
  EXPECT_EQ(event.at("release"), "tervalon@1.1.2");
  EXPECT_EQ(event.at("environment"), "production");
  EXPECT_EQ(event.at("platform"), "native");
  EXPECT_EQ(event.at("tags").at("seen_by_hook"), "yes");
  EXPECT_TRUE(event.at("contexts").contains("os"));
  EXPECT_TRUE(event.at("sdk").contains("name"));
}

TEST(CrashClient, EmptyDsnSendsNothing) {
  std::atomic<int> hook_calls = 0;
  auto client = Client::start("", {"r", "e", [&hook_calls](Event event) {
                                     ++hook_calls;
                                     return event;
                                   }});
  ASSERT_TRUE(client.ok());
  client.value()->capture({{"level", "error"}});
  EXPECT_TRUE(client.value()->flush(0ms));
  EXPECT_EQ(hook_calls, 0);
}

TEST(CrashClient, HookThatThrowsDropsTheEvent) {
  LoopbackEndpoint endpoint(LoopbackEndpoint::Mode::answer);
  auto client = Client::start(endpoint.dsn(key, "42"), {"r", "e", [](Event) -> Event {
                                                          throw std::runtime_error("hook failed");
                                                        }});
  ASSERT_TRUE(client.ok());
  client.value()->capture({{"message", "not scrubbed"}});
  EXPECT_TRUE(client.value()->flush(5s));
  EXPECT_TRUE(endpoint.wait_for(0, 0ms).empty());
}

TEST(CrashClient, SilentEndpointBoundsFlushAndClose) {
  LoopbackEndpoint endpoint(LoopbackEndpoint::Mode::silent);
  auto client = Client::start(endpoint.dsn(key, "42"), {});
  ASSERT_TRUE(client.ok());
  client.value()->capture({{"level", "error"}});
  ASSERT_EQ(endpoint.wait_for(1, 5s).size(), 1u);

  EXPECT_FALSE(client.value()->flush(100ms)) << "the answer never comes";
  const auto start = std::chrono::steady_clock::now();
  client.value().reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, testing::kWellShortOfTheSendTimeOut);
}

}  // namespace
}  // namespace tervalon::crash
