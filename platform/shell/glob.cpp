/*
 * Matches a whole text against a pattern in which '*' stands for any run of characters, including
 * none and including separators.
 */
#include "platform/shell/glob.hpp"

namespace tervalon::shell {

bool glob_matches(std::string_view pattern, std::string_view text) {
  // Greedy, with one backtrack point: the last '*' seen.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // The star takes one more character and matching restarts behind it.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace tervalon::shell
