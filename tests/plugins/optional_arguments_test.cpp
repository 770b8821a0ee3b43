// The one rule for what a page may leave out of a call: absent and null leave
// the default, another kind refuses the call under the argument that holds it.
#include "platform/plugins/common/optional_arguments.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tervalon::plugins {
namespace {

using shell::Json;

// Every call is named "open", the command the refusal texts below quote.
shell::Invocation call_with(shell::Payload payload) {
  shell::Invocation call;
  call.command = "open";
  call.payload = std::move(payload);
  return call;
}

TEST(OptionalArguments, LeftOutKeepsTheDefaultAndAnotherKindIsRefused) {
  const auto call = call_with(Json{{"flag", true}, {"none", nullptr}, {"text", 5}, {"count", 9}});
  const OptionalArguments arguments(call);
  bool flag = false;
  // Starts as true so that a read which reset it to false, for null or for a missing key, would
  // show.
  bool untouched = true;
  std::optional<std::string> text;
  std::optional<std::int64_t> count;
  EXPECT_TRUE(arguments.read("flag", flag).ok());
  EXPECT_TRUE(flag);
  EXPECT_TRUE(arguments.read("none", untouched).ok());
  EXPECT_TRUE(arguments.read("missing", untouched).ok());
  EXPECT_TRUE(untouched);
  EXPECT_EQ(arguments.read("text", text).error(),
            "invalid args `text` for command `open`: invalid type: integer `5`, expected a string");
  EXPECT_FALSE(text.has_value());
  // The limit is inclusive: 9 is refused against 8 and accepted against 9 below. "u8" only words
  // the refusal; the number before it sets the range.
  EXPECT_EQ(arguments.read("count", 8, "u8", count).error(),
            "invalid args `count` for command `open`: invalid type: integer `9`, expected u8");
  EXPECT_TRUE(arguments.read("count", 9, "u8", count).ok());
  EXPECT_EQ(count, 9);
}

TEST(OptionalArguments, MembersOfAnOptionsObjectAreRefusedUnderItsName) {
  const auto call = call_with(Json{{"options", {{"title", "Open"}, {"multiple", "yes"}, {"mode", -1}}}});
  // Lookups go to the nested object, while the last argument is the name refusals carry: a bad
  // "multiple" is reported as `options`.
  const OptionalArguments members(call, std::get<Json>(call.payload)["options"], "options");
  std::optional<std::string> title;
  bool multiple = false;
  std::optional<std::int64_t> mode;
  EXPECT_TRUE(members.read("title", title).ok());
  EXPECT_EQ(title, "Open");
  EXPECT_EQ(members.read("multiple", multiple).error(),
            "invalid args `options` for command `open`: invalid type: string \"yes\", expected a boolean");
  // The range also has a lower end: -1 is far under the limit of 07777 (octal, 4095) and still
  // refused, because it is negative.
  EXPECT_EQ(members.read("mode", 07777, "an unsigned integer", mode).error(),
            "invalid args `options` for command `open`: invalid type: integer `-1`, expected an unsigned integer");
}

TEST(OptionalArguments, ARawBodyOrANonObjectHoldsNothing) {
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // Neither payload has named members: one is two raw bytes, the other the JSON array [1]. Reading
  // from them must succeed and leave the default, just as for an object without the key.
  for (const auto& payload : {shell::Payload(shell::Bytes{1, 2}), shell::Payload(Json::array({1}))}) {
    const auto call = call_with(payload);
    std::optional<std::int64_t> timeout;
    EXPECT_TRUE(OptionalArguments(call).read("timeout", max, "u64", timeout).ok());
    EXPECT_FALSE(timeout.has_value());
  }
}

}  // namespace
}  // namespace tervalon::plugins
