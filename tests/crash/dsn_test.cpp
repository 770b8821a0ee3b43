#include <gtest/gtest.h>

#include "platform/crash/crash.hpp"

namespace tervalon::crash {
namespace {

struct GoodDsn {
  const char* text;
  const char* public_key;
  const char* host;
  const char* path;
  const char* project_id;
  const char* envelope_url;
};

TEST(CrashDsn, ReadsKeyHostPathAndProject) {
  const GoodDsn cases[] = {
      {"https://0123456789abcdef0123456789abcdef@o11.ingest.example.net/4500000000000001",
       "0123456789abcdef0123456789abcdef", "o11.ingest.example.net", "", "4500000000000001",
       "https://o11.ingest.example.net/api/4500000000000001/envelope/"},
      {"http://key:secret@127.0.0.1:9000/reports/42", "key", "127.0.0.1:9000", "/reports", "42",
       "http://127.0.0.1:9000/reports/api/42/envelope/"},
      {"http://key@[::1]:8080/7", "key", "[::1]:8080", "", "7", "http://[::1]:8080/api/7/envelope/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto dsn = parse_dsn(c.text);
    ASSERT_TRUE(dsn.ok()) << dsn.error();
    EXPECT_EQ(dsn.value().public_key, c.public_key);
    EXPECT_EQ(dsn.value().host, c.host);
    EXPECT_EQ(dsn.value().path, c.path);
    EXPECT_EQ(dsn.value().project_id, c.project_id);
    EXPECT_EQ(dsn.value().envelope_url(), c.envelope_url);
  }
}

TEST(CrashDsn, RefusesWithTheReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "no valid url provided"},
      {"not a dsn", "no valid url provided"},
      {"ftp://key@example.net/1", "no valid scheme"},
      {"tervalon://key@localhost/1", "no valid scheme"},
      {"https://example.net/1", "username is empty"},
      {"https://:secret@example.net/1", "username is empty"},
      {"https://key@example.net", "empty path"},
      {"https://key@example.net/", "empty path"},
      {"https://key@example.net/reports/", "empty path"},
      {"https://key@example.net/project-one", "invalid project id"},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text);
    auto dsn = parse_dsn(text);
    ASSERT_FALSE(dsn.ok());
    EXPECT_EQ(dsn.error(), reason);
  }
}

TEST(CrashDsn, ClientRefusalCarriesThePanicText) {
  auto client = Client::start("https://example.net/1", {});
  ASSERT_FALSE(client.ok());
  EXPECT_EQ(client.error(), "invalid value for DSN: username is empty");
}

}  // namespace
}  // namespace tervalon::crash
