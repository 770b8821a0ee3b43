// The verifier, the state and the challenge of a sign-in, and the single
// sign-in guard under a race.
#include "native-auth/desktop-google/url_token.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "native-auth/desktop-google/form_encoding.hpp"
#include "native-auth/desktop-google/sign_in_guard.hpp"

namespace tervalon::native_auth::desktop_google {
namespace {

// Used only to test membership. The last two characters are the ones that base64url has in place
// of "+" and "/".
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The length follows from 32 random bytes: 256 bits fill 42 characters of 6 bits and leave 4 bits
// for a 43rd, with no padding.
TEST(UrlToken, Is43CharactersOfUrlSafeBase64) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const auto token = random_url_token();
    ASSERT_TRUE(token);
    ASSERT_EQ(token->size(), 43u);
    EXPECT_EQ(token->find_first_not_of(kAlphabet), std::string::npos) << *token;
    // The last character carries 4 bits and two zero bits.
    EXPECT_NE(std::string_view("AEIMQUYcgkosw048").find(token->back()), std::string_view::npos) << *token;
    // A form encoder leaves it as it is, and the decoder gives it back.
    EXPECT_EQ(form_urlencode({{"state", *token}}), "state=" + *token);
    EXPECT_EQ(parse_form_query("state=" + *token).front().value, *token);
    seen.insert(*token);
  }
  // The set drops repeats, so one token drawn twice would lower the count.
  EXPECT_EQ(seen.size(), 200u);
}

TEST(UrlToken, EncodesTheSourceBytesMostSignificantBitsFirst) {
  const auto counting = [](std::span<std::uint8_t> bytes) {
    // Gives 3, 11, 19 and so on up to 251 for the 32nd byte, so no value wraps. The first three
    // bytes, 03 0B 13 in hex, split into the 6-bit values 0, 48, 44 and 19, which are "AwsT".
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 8 + 3);
    return true;
  };
  EXPECT_EQ(random_url_token(counting), "AwsTGyMrMztDS1NbY2tze4OLk5ujq7O7w8vT2-Pr8_s");
  const auto all_ones = [](std::span<std::uint8_t> bytes) {
    std::fill(bytes.begin(), bytes.end(), 0xFF);
    return true;
  };
  // The 42 full groups are 63, or "_". The last four ones with two zero bits make 60, which is
  // "8".
  EXPECT_EQ(random_url_token(all_ones), std::string(42, '_') + "8");
}

TEST(UrlToken, AFailedRandomSourceGivesNoToken) {
  // The buffer is left unfilled here, so a token made from it would not be random.
  const auto failing = [](std::span<std::uint8_t>) { return false; };
  EXPECT_FALSE(random_url_token(failing));
}

TEST(CodeChallenge, IsTheUnpaddedUrlSafeSha256OfTheVerifier) {
  // The example of RFC 7636, appendix B.
  EXPECT_EQ(code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(SignInGuard, OfManyTakesAtOnceExactlyOneWins) {
  // Repeated because a race shows itself only by chance.
  for (int round = 0; round < 20; ++round) {
    constexpr int kThreads = 16;
    std::atomic<bool> go{false};
    std::atomic<int> ready{0};
    std::atomic<int> won{0};
    std::atomic<int> attempted{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&] {
        ++ready;
        while (!go.load()) std::this_thread::yield();
        auto guard = SignInInProgressGuard::take();
        // Counted after the take, so a full count means that each thread has its verdict while the
        // winner still holds the flag. An earlier release could let a second thread win.
        ++attempted;
        if (guard) {
          ++won;
          // The winner holds the flag until every other take has been refused.
          while (!release.load()) std::this_thread::yield();
        }
      });
    }
    while (ready.load() < kThreads) std::this_thread::yield();
    // Opened only when all the threads are spinning, which makes their takes collide.
    go = true;
    while (attempted.load() < kThreads) std::this_thread::yield();
    EXPECT_FALSE(SignInInProgressGuard::take()) << "a refused take leaves the flag to its holder";
    release = true;
    // The guard ends with its thread's function, so the joins must come before the flag is
    // expected to be free.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(won.load(), 1);
    EXPECT_TRUE(SignInInProgressGuard::take()) << "free again once the holder has ended";
  }
}

TEST(SignInGuard, IsReleasedWhenTheHolderUnwinds) {
  try {
    auto guard = SignInInProgressGuard::take();
    ASSERT_TRUE(guard);
    // Unwinding destroys the guard before the handler is entered, so the take after it finds the
    // flag free.
    throw std::runtime_error("failure inside the sign-in");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(SignInInProgressGuard::take());
}

}  // namespace
}  // namespace tervalon::native_auth::desktop_google
