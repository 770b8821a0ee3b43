#include "native-storage/json_check.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/text_units.hpp"

namespace tervalon::storage {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

class Checker {
 public:
  explicit Checker(std::string_view text) : text_(text) {}

  // Containers are followed on a stack of their own, so a row nested a
  // million deep is refused without running the thread's stack out.
  bool whole() {
    std::vector<char> open;
    skip_space();
    for (;;) {
      if (!value(open)) return false;
      // After a value: close what it ended, or go on to the next member.
      for (;;) {
        skip_space();
        if (open.empty()) return at_ == text_.size();
        const char closing = open.back() == '{' ? '}' : ']';
        if (take(closing)) {
          open.pop_back();
          continue;
        }
        if (!take(',')) return false;
        skip_space();
        if (open.back() == '{' && !key()) return false;
        break;
      }
    }
  }

 private:
  // One value, or the opening of a container left on `open` with its first
  // member's key read; an empty container counts as a whole value.
  bool value(std::vector<char>& open) {
    for (;;) {
      if (at_ == text_.size()) return false;
      const char c = text_[at_];
      if (c == '{' || c == '[') {
        ++at_;
        skip_space();
        if (take(c == '{' ? '}' : ']')) return true;
        open.push_back(c);
        if (c == '{' && !key()) return false;
        continue;
      }
      if (c == '"') return string();
      if (c == '-' || is_digit(c)) return number();
      return word("true") || word("false") || word("null");
    }
  }

  bool key() {
    if (at_ == text_.size() || text_[at_] != '"' || !string()) return false;
    skip_space();
    if (!take(':')) return false;
    skip_space();
    return true;
  }

  bool take(char c) {
    if (at_ == text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  void skip_space() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++at_;
    }
  }

  bool word(std::string_view expected) {
    if (text_.substr(at_, expected.size()) != expected) return false;
    at_ += expected.size();
    return true;
  }

  bool digits() {
    const std::size_t from = at_;
    while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    return at_ > from;
  }

  bool number() {
    take('-');
    if (take('0')) {
      // No leading zeros: "01" is not a number.
    } else if (!digits()) {
      return false;
    }
    if (take('.') && !digits()) return false;
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (!digits()) return false;
    }
    return true;
  }

  // Four hex digits after "\u", as a code unit, or -1.
  long code_unit() {
    if (text_.size() - at_ < 4) return -1;
    long unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_digit_value(text_[at_ + i]);
      if (digit < 0) return -1;
      unit = unit * 16 + digit;
    }
    at_ += 4;
    return unit;
  }

  bool escape() {
    if (at_ == text_.size()) return false;
    const char c = text_[at_++];
    switch (c) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
        return true;
      case 'u': {
        const long unit = code_unit();
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
        if (unit < 0xD800 || unit > 0xDBFF) return true;
        // A high surrogate stands only with its low one.
        if (!take('\\') || !take('u')) return false;
        const long low = code_unit();
        return low >= 0xDC00 && low <= 0xDFFF;
      }
      default:
        return false;
    }
  }

  bool string() {
    ++at_;
    while (at_ < text_.size()) {
      const auto c = static_cast<std::uint8_t>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        ++at_;
        if (!escape()) return false;
      } else {
        const Utf8Step step = utf8_step(text_, at_);
        if (!step.valid) return false;
        at_ += step.length;
      }
    }
    return false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

bool is_one_json_value(std::string_view text) { return Checker(text).whole(); }

}  // namespace tervalon::storage
