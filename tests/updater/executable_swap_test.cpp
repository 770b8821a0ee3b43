/*
 * Checks the two halves of an update: swapping a program file for new bytes and starting it, and
 * deciding which of two versions is newer. The swap tests use small shell scripts in a temporary
 * folder, so a started program proves itself by writing a marker file. Failures are compared with
 * the full error text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/plugins/updater/executable_swap.hpp"
#include "platform/plugins/updater/semantic_version.hpp"
#include "tests/shell-fakes/fake_app.hpp"
#include "tests/support/file_text.hpp"

namespace tervalon::plugins::updater {
namespace {

namespace fs = std::filesystem;

// The span only points into text, which must outlive it; a temporary argument lasts until the end
// of the full expression that uses it.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(ExecutableSwap, NewProgramTakesThePlaceAndRunsFromIt) {
  test_support::TempFolder temp;
  const auto program = temp.path() / "tervalon";
  const auto marker = temp.path() / "started";
  std::ofstream(program) << "#!/bin/sh\necho old > \"$1\"\n";
  fs::permissions(program, fs::perms(0755));
  // A process still running the old file keeps it; the path gets the new one.
  const std::string updated = "#!/bin/sh\necho \"new $2\" > \"$1\"\n";
  ASSERT_TRUE(replace_executable(program, bytes_of(updated)).ok());
  EXPECT_EQ(test_support::file_text(program), updated);
  EXPECT_EQ(fs::status(program).permissions(), fs::perms(0755));
  // One entry means that the swap left no helper file beside the program; it is counted before the
  // start because the script adds the marker.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);

  // The list begins with the program's own name, so the script sees the marker path as $1 and
  // --automation as $2.
  ASSERT_TRUE(start_executable(program, {program.string(), marker.string(), "--automation"}).ok());
  // The script runs in its own process, so its output is polled for up to 200 times 10 ms, about 2
  // s.
  for (int i = 0; i < 200 && test_support::file_text(marker).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(test_support::file_text(marker), "new --automation\n");
}

TEST(ExecutableSwap, FailuresLeaveTheOldProgramAndNoLeftovers) {
  test_support::TempFolder temp;
  EXPECT_EQ(replace_executable(temp.path() / "missing", bytes_of("x")).error(),
            "the update could not be installed: No such file or directory (os error 2)");
  // A missing target is an error and is not created by the attempt.
  EXPECT_TRUE(fs::is_empty(temp.path()));
  EXPECT_EQ(start_executable(temp.path() / "missing", {}).error(),
            "the updated application could not be started: No such file or directory (os error 2)");
}

TEST(SemanticVersion, OrdersByPrecedence) {
  // Each version is newer than the one before it.
  const char* ascending[] = {"0.9.9",        "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta.2",
                             "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0",         "1.1.2",            "1.1.10",
                             "1.10.0",       "2.0.0"};
  // Neighbours are compared both ways. Numbers compare as numbers, so beta.2 comes before beta.11,
  // and a numeric part ranks below a word, so alpha.1 comes before alpha.beta.
  for (std::size_t i = 1; i < std::size(ascending); ++i) {
    auto older = SemanticVersion::parse(ascending[i - 1]);
    auto newer = SemanticVersion::parse(ascending[i]);
    ASSERT_TRUE(older && newer) << ascending[i];
    EXPECT_TRUE(is_newer(*newer, *older)) << ascending[i] << " > " << ascending[i - 1];
    EXPECT_FALSE(is_newer(*older, *newer)) << ascending[i - 1] << " > " << ascending[i];
  }
  // Build metadata after + plays no part in the order, so this version is not newer.
  EXPECT_FALSE(is_newer(*SemanticVersion::parse("1.2.0+build.7"), *SemanticVersion::parse("1.2.0")));
  // Among the refused forms are leading zeros, as in "01.2.3" and "1.2.3-01", and an empty part
  // after - or +.
  for (const char* bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "v1.2.3", "1.2.3-", "1.2.3-01", "1.2.3+"}) {
    EXPECT_FALSE(SemanticVersion::parse(bad)) << bad;
  }
}

}  // namespace
}  // namespace tervalon::plugins::updater
