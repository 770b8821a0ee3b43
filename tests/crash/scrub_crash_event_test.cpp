/*
 * Feeds whole events to scrub_crash_event and compares the whole result, so a member dropped by
 * mistake fails a case just as one left in does. The table starts from members that have to pass
 * unchanged, adds personal data to them and states what may remain. A last test passes values that
 * are not objects.
 */
#include <gtest/gtest.h>

#include "src/crash-scrub/scrub_crash_event.hpp"

namespace tervalon {
namespace {

using nlohmann::json;

struct ScrubCase {
  const char* name;
  json event;
  json expected;
};

TEST(ScrubCrashEvent, RemovesPersonalDataAndMessageText) {
  // In nlohmann's braces a list whose items are all pairs led by a string becomes an object, any
  // other list an array. So tags is an object, fingerprint an array of one string, and
  // threads.values an array of one object, thanks to its extra pair of braces.
  const json kept = {{"level", "fatal"},
                     {"logger", "host"},
                     {"platform", "native"},
                     {"release", "tervalon@1.1.2"},
                     {"environment", "production"},
                     {"tags", {{"build", "release"}, {"window", "main"}}},
                     {"contexts", {{"os", {{"name", "Linux"}}}, {"app", {{"start", 1}}}}},
                     {"fingerprint", {"panic"}},
                     {"threads", {{"values", {{{"id", 7}, {"name", "worker"}}}}}}};
  // Works on a copy, so kept stays the same for every row. update() merges at the top level, where
  // a member of the same name would be replaced.
  auto with = [&kept](json extra_members) {
    json event = kept;
    event.update(extra_members);
    return event;
  };
  // An exception without a value gains the placeholder too, while type, module, mechanism and
  // stacktrace stay. The exceptions may sit under "values" or be the list itself.
  const ScrubCase cases[] = {
      {"two exceptions, one without a value",
       with({{"exception",
              {{"values",
                {{{"type", "panic"}, {"value", "secret path /home/ana"}, {"mechanism", {{"type", "panic"}}}},
                 {{"type", "io"}, {"module", "store"}, {"stacktrace", {{"frames", json::array()}}}}}}}}}),
       with({{"exception",
              {{"values",
                {{{"type", "panic"}, {"value", "[message redacted]"}, {"mechanism", {{"type", "panic"}}}},
                 {{"type", "io"},
                  {"module", "store"},
                  {"stacktrace", {{"frames", json::array()}}},
                  {"value", "[message redacted]"}}}}}}})},
      {"exceptions as a bare list", with({{"exception", {{{"type", "panic"}, {"value", "ana@example.net"}}}}}),
       with({{"exception", {{{"type", "panic"}, {"value", "[message redacted]"}}}}})},
      {"user, request, extra, breadcrumbs and server name",
       with({{"user", {{"id", "u-1"}, {"email", "ana@example.net"}}},
             {"request", {{"url", "https://example.net/?token=1"}}},
             {"extra", {{"path", "/home/ana/book.pdf"}}},
             {"breadcrumbs", {{"values", {{{"message", "opened book"}}}}}},
             {"server_name", "ana-laptop"}}),
       kept},
      {"message and logentry",
       with({{"message", "could not open /home/ana/book.pdf"},
             {"logentry", {{"message", "could not open %s"}, {"params", {"/home/ana/book.pdf"}}}}}),
       kept},
      {"nothing to scrub", kept, kept},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scrub_crash_event(c.event), c.expected);
  }
}

TEST(ScrubCrashEvent, LeavesNonObjectsAlone) {
  EXPECT_EQ(scrub_crash_event(json()), json());
  EXPECT_EQ(scrub_crash_event(json::array({1})), json::array({1}));
}

}  // namespace
}  // namespace tervalon
