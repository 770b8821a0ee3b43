#include "src/commands/book_range_request.hpp"

#include <gtest/gtest.h>

namespace tervalon {
namespace {

using shell::Json;

constexpr std::uint64_t kMiB = 1024 * 1024;

std::string many_ranges(std::size_t count) {
  std::string ranges = "[";
  for (std::size_t i = 0; i < count; ++i) ranges += i > 0 ? ",[0,1]" : "[0,1]";
  return ranges + "]";
}

// Both doors of a read meet this parse: the door's commands with arguments
// the page's JSON made, the road with the body's text. So every case is
// written as the text the page sends.
TEST(BookRangeRequestTest, ReadsOneShapeOfRequestWithOneRuleForNumbers) {
  const std::string ranges_error =
      "invalid args `ranges` for command `read_book_ranges`: expected a list of [offset, length] pairs";
  const std::string offset_error = "invalid args `offset` for command `read_book_range`: expected an unsigned integer";
  const std::string length_error = "invalid args `length` for command `read_book_range`: expected an unsigned integer";
  struct Case {
    const char* name;
    std::string body;
    std::vector<BookRange> ranges;  // when read
    std::string error;              // when refused
  };
  const Case cases[] = {
      {"ranges", R"({"path":"books/a.pdf","ranges":[[0,3],[997,3],[10,0]]})", {{0, 3}, {997, 3}, {10, 0}}, ""},
      {"no ranges", R"({"path":"books/a.pdf","ranges":[]})", {}, ""},
      {"one range up to a length", R"({"path":"books/a.pdf","offset":5,"length":10})", {{5, 10}}, ""},
      {"4 MiB in all", R"({"path":"books/a.pdf","ranges":[[0,4194303],[9,1]]})", {{0, 4 * kMiB - 1}, {9, 1}}, ""},
      {"the largest offset (past the end is the read's to judge)",
       R"({"path":"books/a.pdf","ranges":[[18446744073709551615,0]]})", {{UINT64_MAX, 0}}, ""},
      {"4,096 ranges", R"({"path":"books/a.pdf","ranges":)" + many_ranges(kMaxBookRanges) + "}",
       std::vector<BookRange>(kMaxBookRanges, BookRange{0, 1}), ""},

      {"a negative offset", R"({"path":"books/a.pdf","ranges":[[-1,3]]})", {}, ranges_error},
      {"a fraction", R"({"path":"books/a.pdf","ranges":[[0.5,3]]})", {}, ranges_error},
      {"a whole number written as a fraction", R"({"path":"books/a.pdf","ranges":[[1.0,3]]})", {}, ranges_error},
      {"a number in a text", R"({"path":"books/a.pdf","ranges":[["0",3]]})", {}, ranges_error},
      {"a truth value", R"({"path":"books/a.pdf","ranges":[[true,3]]})", {}, ranges_error},
      {"an offset of 2^64", R"({"path":"books/a.pdf","ranges":[[18446744073709551616,3]]})", {}, ranges_error},
      {"a range of one number", R"({"path":"books/a.pdf","ranges":[[1]]})", {}, ranges_error},
      {"a range of three numbers", R"({"path":"books/a.pdf","ranges":[[1,2,3]]})", {}, ranges_error},
      {"ranges that are no list", R"({"path":"books/a.pdf","ranges":5})", {}, ranges_error},
      {"a negative offset up to a length", R"({"path":"books/a.pdf","offset":-1,"length":3})", {}, offset_error},
      {"a length of 2^64", R"({"path":"books/a.pdf","offset":0,"length":18446744073709551616})", {}, length_error},
      {"a fractional length", R"({"path":"books/a.pdf","offset":0,"length":1.5})", {}, length_error},

      {"4 MiB and a byte in all", R"({"path":"books/a.pdf","ranges":[[0,4194304],[0,1]]})", {},
       std::string(kBookRangeTooLarge)},
      {"lengths whose sum wraps around", R"({"path":"books/a.pdf","ranges":[[0,2],[0,18446744073709551615]]})", {},
       std::string(kBookRangeTooLarge)},
      {"4 MiB and a byte up to a length", R"({"path":"books/a.pdf","offset":0,"length":4194305})", {},
       std::string(kBookRangeTooLarge)},
      {"4,097 ranges", R"({"path":"books/a.pdf","ranges":)" + many_ranges(kMaxBookRanges + 1) + "}", {},
       std::string(kTooManyBookRanges)},
      {"4,097 ranges, one of them bad", R"({"path":"books/a.pdf","ranges":[-1,)" + many_ranges(kMaxBookRanges).substr(1) + "}",
       {}, std::string(kTooManyBookRanges)},

      {"no path", R"({"ranges":[[0,1]]})", {},
       "invalid args `path` for command `read_book_ranges`: command read_book_ranges missing required key path"},
      {"a path that is no text", R"({"path":5,"offset":0,"length":1})", {},
       "invalid args `path` for command `read_book_range`: invalid type: integer `5`, expected a string"},
      {"no length", R"({"path":"books/a.pdf","offset":0})", {},
       "invalid args `length` for command `read_book_range`: command read_book_range missing required key length"},
      {"no object", R"([["books/a.pdf"]])", {},
       "invalid args `path` for command `read_book_range`: command read_book_range missing required key path"},
  };
  for (const Case& c : cases) {
    const Json arguments = Json::parse(c.body);
    const std::string_view command = book_range_command(arguments);
    auto request = parse_book_range_request(arguments, command);
    if (c.error.empty()) {
      ASSERT_TRUE(request) << c.name << ": " << request.error();
      EXPECT_EQ(request.value().path, "books/a.pdf") << c.name;
      EXPECT_EQ(request.value().up_to_length, command == kReadBookRange) << c.name;
      ASSERT_EQ(request.value().ranges.size(), c.ranges.size()) << c.name;
      for (std::size_t i = 0; i < c.ranges.size(); ++i) {
        EXPECT_EQ(request.value().ranges[i].offset, c.ranges[i].offset) << c.name << " #" << i;
        EXPECT_EQ(request.value().ranges[i].length, c.ranges[i].length) << c.name << " #" << i;
      }
    } else {
      ASSERT_FALSE(request) << c.name;
      EXPECT_EQ(request.error(), c.error) << c.name;
    }
  }
}

// A value the host made itself may hold a whole number signed: the same
// number, the same answer.
TEST(BookRangeRequestTest, TakesAWholeNumberHoweverTheValueHoldsIt) {
  const Json made{{"path", "books/a.pdf"}, {"offset", std::int64_t{7}}, {"length", 2}};
  ASSERT_TRUE(made["offset"].is_number_integer() && !made["offset"].is_number_unsigned());
  auto request = parse_book_range_request(made, kReadBookRange);
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request.value().ranges.front().offset, 7u);
  EXPECT_EQ(request.value().ranges.front().length, 2u);
}

}  // namespace
}  // namespace tervalon
