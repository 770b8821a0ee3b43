/*
 * Checks how the DSN for crash reports is picked out of a JSON configuration: the result holds
 * either the tervalon-windows entry under projects or an error text saying what is wrong.
 */
#include <gtest/gtest.h>

#include "src/startup/crash_report_config.hpp"

namespace tervalon {
namespace {

TEST(CrashReportDsn, TakesTheTervalonWindowsEntryAndIgnoresTheRest) {
  auto dsn = crash_report_dsn(R"({"organization":"o","projects":{"tervalon-web":"http://a@b/1",
      "tervalon-windows":"https://key@example.invalid/7","tervalon-ios":5},"other":[1]})");
  ASSERT_TRUE(dsn.ok()) << dsn.error();
  EXPECT_EQ(dsn.value(), "https://key@example.invalid/7");
  // An empty DSN is a valid entry and comes back as an empty string, unlike a missing or null one,
  // which is an error.
  auto empty = crash_report_dsn(R"({"projects":{"tervalon-windows":""}})");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.value(), "");
}

TEST(CrashReportDsn, RefusesConfigurationsWithoutAUsableEntry) {
  struct Case {
    const char* text;
    const char* message_start;
  };
  // The cases go from the outside in: text that does not parse, no projects object, then no string
  // under tervalon-windows.
  const Case cases[] = {
      {"", "Valid Sentry client configuration: "},
      {"{\"projects\":", "Valid Sentry client configuration: "},
      {"[1,2]", "Sentry client configuration has no projects"},
      {"{}", "Sentry client configuration has no projects"},
      {R"({"projects":[]})", "Sentry client configuration has no projects"},
      {R"({"projects":{}})", "Sentry client configuration has no tervalon-windows DSN"},
      {R"({"projects":{"tervalon-windows":42}})", "Sentry client configuration has no tervalon-windows DSN"},
      {R"({"projects":{"tervalon-windows":null}})", "Sentry client configuration has no tervalon-windows DSN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto dsn = crash_report_dsn(c.text);
    ASSERT_FALSE(dsn.ok());
    // rfind from position 0 matches only at the start, so whatever detail follows the prefix is
    // left open.
    EXPECT_EQ(dsn.error().rfind(c.message_start, 0), 0u) << dsn.error();
  }
}

}  // namespace
}  // namespace tervalon
