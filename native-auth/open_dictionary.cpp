#include "native-auth/native_auth_commands.hpp"
#include "english-word/english_word.hpp"

namespace tervalon::native_auth {

// No platform dictionary view exists here; the word rule still decides which
// of the two refusals the caller gets.
CommandOutcome open_dictionary(const shell::Invocation& call) {
  auto word = shell::extract_string(call, "word");
  if (!word) return fail(word.error());
  if (!is_english_word(word.value())) return fail("Select one English word");
  return fail("Use the platform dictionary");
}

}  // namespace tervalon::native_auth
