// The check a listing's stored rows pass before going out unparsed: it must
// answer as the JSON library's own parser does, for every kind of text.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "native-storage/json_check.hpp"
#include "native-storage/json_values.hpp"

namespace tervalon::storage {
namespace {

TEST(JsonCheck, AnswersAsTheParserDoes) {
  const std::string cases[] = {
      // whole values
      "0", "-0", "12", "-1.5e+3", "1E-2", "0.25", "true", "false", "null", R"("")", "[]", "{}", " [ 1 , 2 ] ",
      R"({"a":{"b":[1,{"c":null}]},"d":"e"})", "\t\r\n{}\n",
      R"("caf\u00e9 \ud83d\ude00 \" \\ \/ \b \f \n \r \t")", "\"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80 \x7F\"",
      // numbers that are not
      "01", "-", "1.", ".5", "+1", "1e", "1e+", "0x10", "1.5.2", "--1", "Infinity", "NaN",
      // words and strings that are not
      "tru", "nul", "True", R"("open)", "\"tab\there\"", R"("\x")", R"("\u12")", R"("\u12G4")",
      R"("\ud83d")", R"("\ude00")", R"("\ud83d\u0041")", R"("\ud83dx")",
      // UTF-8 that is not
      "\"\xC0\xAF\"", "\"\xE0\x80\xAF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xF5\x80\x80\x80\"",
      "\"\x80\"", "\"\xC3\"", "\"\xE4\xB8\"",
      // structure that is not
      "", " ", "[", "]", "{", R"({"a"})", R"({"a":})", R"({"a":1,})", "[1,]", "[,1]", "{1:2}", R"({"a":1 "b":2})",
      "[1 2]", "1 2", "[1]]", "{}}", "[}", "{]", "[1],[2]", R"({"a":1}x)", "nulll", "[true false]",
  };
  for (const std::string& text : cases) {
    EXPECT_EQ(is_one_json_value(text), Json::accept(text)) << text;
  }
}

TEST(JsonCheck, RefusesDeepNestingWithoutRunningOutOfStack) {
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  EXPECT_TRUE(is_one_json_value(deep));
  EXPECT_FALSE(is_one_json_value(std::string(1'000'000, '[')));
}

// Stored rows broken in every way one byte can break them: the check and the
// parser agree on each.
TEST(JsonCheck, AgreesWithTheParserOnRowsBrokenAtRandom) {
  const std::string row =
      R"({"a":{"y":"caf\u00e9 \ud83d\ude00 \" \\ / \n","z":[1.5,100.0,-2,1000.0,true,false,null]},"b":1,"id":"n1",)"
      "\"t\":\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\"}";
  const std::string bytes = "{}[]\",:\\/ -+.0159eEtfnu\x80\xC3\xED\xF0\xF4\x01x";
  std::mt19937 random(7);
  for (int round = 0; round < 20'000; ++round) {
    std::string text = row;
    for (int change = 1 + static_cast<int>(random() % 3); change > 0; --change) {
      const std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: text[at] = bytes[random() % bytes.size()]; break;
        case 1: text.erase(at, 1); break;
        default: text.insert(at, 1, bytes[random() % bytes.size()]); break;
      }
    }
    ASSERT_EQ(is_one_json_value(text), Json::accept(text)) << text;
  }
}

}  // namespace
}  // namespace tervalon::storage
