/*
 * Checks the bytes that event_envelope and auth_header produce. The first two tests read the
 * envelope back through read_envelope and compare its parts with the input, so both sides have to
 * agree on the line layout; the last compares the whole header string.
 */
#include <gtest/gtest.h>

#include "platform/crash/envelope.hpp"
#include "tests/crash/loopback_endpoint.hpp"

namespace tervalon::crash {
namespace {

TEST(CrashEnvelope, HeaderItemAndEventOnThreeLines) {
  // The two non-ASCII letters take two bytes each in UTF-8, so a length counted in characters
  // would be two short; the newline in the note would add a fourth line if left raw.
  const Event event = {{"event_id", "0123456789abcdef0123456789abcdef"},
                       {"level", "fatal"},
                       {"tags", {{"note", "grüße\nzweite Zeile"}}}};
  const std::string body = event_envelope(event, "2024-05-01T10:20:30.123Z");

  ASSERT_EQ(std::count(body.begin(), body.end(), '\n'), 3) << "newlines inside values must stay escaped";
  const auto parts = testing::read_envelope(body);
  EXPECT_EQ(parts.header, (nlohmann::json{{"event_id", "0123456789abcdef0123456789abcdef"},
                                          {"sent_at", "2024-05-01T10:20:30.123Z"}}));
  EXPECT_EQ(parts.item_header.at("type"), "event");
  EXPECT_EQ(parts.item_header.at("length").get<std::size_t>(), event.dump().size()) << "length counts bytes";
  EXPECT_EQ(parts.event, event);
}

// By default dump() throws on ill-formed UTF-8. Here the single byte 0xFF has to come back as the
// three bytes of U+FFFD.
TEST(CrashEnvelope, InvalidUtf8IsReplacedNotRefused) {
  const Event event = {{"event_id", "00000000000000000000000000000000"}, {"culprit", std::string("bad \xff byte")}};
  std::string body;
  ASSERT_NO_THROW(body = event_envelope(event, "2024-05-01T10:20:30.000Z"));
  EXPECT_EQ(testing::read_envelope(body).event.at("culprit"), "bad \xEF\xBF\xBD byte");
}

TEST(CrashEnvelope, AuthHeaderNamesVersionClientAndKey) {
  Dsn dsn;
  dsn.public_key = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(auth_header(dsn),
            "Sentry sentry_version=7, sentry_client=tervalon.crash/1.0.0, sentry_key=0123456789abcdef0123456789abcdef");
}

}  // namespace
}  // namespace tervalon::crash
