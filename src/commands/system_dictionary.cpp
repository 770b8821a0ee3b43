/*
 * Checks the word before refusing, so a bad selection is reported as such and not as a platform
 * limit.
 */
#include "src/commands/system_dictionary.hpp"

#include "english-word/english_word.hpp"

namespace tervalon {

Result<std::string> lookup_system_dictionary(std::string_view word) {
  if (!is_english_word(word)) return fail("Select one English word");
  return fail("System dictionary is unavailable on this platform");
}

}  // namespace tervalon
