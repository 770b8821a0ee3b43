/*
 * Feeds rows of JSON text to the helpers that compare stored records and checks each result
 * against the value written beside it. Both sides are parsed afresh for every row and no state is
 * shared, so rows can be added or moved freely. A failing row prints its own texts, and EXPECT
 * macros let the remaining rows run.
 */
#include <gtest/gtest.h>

#include "native-storage/commit_action.hpp"
#include "native-storage/json_values.hpp"

namespace tervalon::storage {
namespace {

struct Pair {
  const char* left;
  const char* right;
  bool expected;
};

// Number kind matters as well as value: 1e2 is a float and equals 100.0 but not the integer 100.
// The pair -1 and 18446744073709551615 has the same 64 bits, so a comparison that casts one to the
// other's type would fail here.
TEST(SameJson, KeepsNumberKindsApart) {
  const Pair pairs[] = {
      {"100", "100", true},
      {"100", "100.0", false},
      {"1e2", "100.0", true},
      {"1e2", "100", false},
      {"-1", "-1", true},
      {"-1", "18446744073709551615", false},
      {"0", "-0", true},
      {"18446744073709551615", "18446744073709551615", true},
      {R"({"a":[1,{"b":2}]})", R"({"a":[1,{"b":2}]})", true},
      {R"({"a":[1,{"b":2}]})", R"({"a":[1,{"b":2.0}]})", false},
      {R"({"a":1})", R"({"a":1,"b":null})", false},
      {"null", "false", false},
      {R"("x")", R"("x")", true},
      {"[1,2]", "[2,1]", false},
  };
  for (const Pair& pair : pairs) {
    EXPECT_EQ(same_json(Json::parse(pair.left), Json::parse(pair.right)), pair.expected)
        << pair.left << " vs " << pair.right;
  }
}

// 18446744073709551615 is the largest 64-bit unsigned value; one more no longer fits and counts as
// 0, like a missing time.
TEST(UpdatedAt, OnlyNonNegativeIntegersCount) {
  const std::pair<const char*, std::uint64_t> cases[] = {
      {R"({"updatedAt":42})", 42},
      {R"({"updatedAt":18446744073709551615})", 18446744073709551615ull},
      {R"({"updatedAt":18446744073709551616})", 0},
      {R"({"updatedAt":-3})", 0},
      {R"({"updatedAt":42.0})", 0},
      {R"({"updatedAt":4e1})", 0},
      {R"({"updatedAt":"42"})", 0},
      {R"({"updatedAt":null})", 0},
      {R"({})", 0},
      {R"([42])", 0},
  };
  for (const auto& [record, expected] : cases) {
    EXPECT_EQ(updated_at_of(Json::parse(record)), expected) << record;
  }
}

// The change ID decides only when both times are the same JSON. A missing time or -1 counts as 0,
// yet neither ties with a written 0, so the greater ID "z" still loses.
TEST(IsLocalNewer, GreaterTimeThenGreaterChangeIdOnTheSameTime) {
  const Pair pairs[] = {
      {R"({"updatedAt":200})", R"({"updatedAt":100})", true},
      {R"({"updatedAt":100})", R"({"updatedAt":200,"changeId":"a"})", false},
      {R"({"updatedAt":5,"changeId":"b"})", R"({"updatedAt":5,"changeId":"a"})", true},
      {R"({"updatedAt":5,"changeId":"a"})", R"({"updatedAt":5,"changeId":"b"})", false},
      {R"({"updatedAt":5,"changeId":"a"})", R"({"updatedAt":5,"changeId":"a"})", false},
      {R"({"updatedAt":5,"changeId":"ab"})", R"({"updatedAt":5,"changeId":"a"})", true},
      {R"({"updatedAt":5,"changeId":"a"})", R"({"updatedAt":5,"changeId":7})", true},
      {R"({"updatedAt":5,"changeId":"\u00e9"})", R"({"updatedAt":5,"changeId":"z"})", true},
      {R"({"changeId":"z"})", R"({"changeId":"a"})", true},
      {R"({"changeId":"z"})", R"({"updatedAt":0,"changeId":"a"})", false},
      {R"({"updatedAt":5.0,"changeId":"z"})", R"({"updatedAt":5,"changeId":"a"})", false},
      {R"({"updatedAt":-1,"changeId":"z"})", R"({"updatedAt":0,"changeId":"a"})", false},
  };
  for (const Pair& pair : pairs) {
    EXPECT_EQ(is_local_newer(Json::parse(pair.left), Json::parse(pair.right)), pair.expected)
        << pair.left << " vs " << pair.right;
  }
}

TEST(IsDeleted, OnlyTheBooleanTrue) {
  EXPECT_TRUE(is_deleted(Json::parse(R"({"deleted":true})")));
  for (const char* record : {R"({"deleted":1})", R"({"deleted":"true"})", R"({"deleted":false})", "{}", "true"}) {
    EXPECT_FALSE(is_deleted(Json::parse(record))) << record;
  }
}

}  // namespace
}  // namespace tervalon::storage
