/*
 * Checks the turning of locale names into language tags, in order and without repeats.
 */
#include "platform/shell/system_languages.hpp"

#include <gtest/gtest.h>

namespace tervalon::shell {
namespace {

struct Case {
  std::vector<std::string_view> names;
  std::vector<std::string> tags;
};

TEST(SystemLanguages, LocaleNamesBecomeDistinctLanguageTags) {
  // "de_DE.UTF-8" and "de_DE" both give de-DE, kept once; C and POSIX give no tag.
  const Case cases[] = {
      {{"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"}, {"de-DE", "de"}},
      {{"pt_BR@euro", "pt_BR", "pt", "C"}, {"pt-BR", "pt"}},
      {{"zh_TW.UTF-8", "zh_TW", "zh", "C"}, {"zh-TW", "zh"}},
      {{"C.UTF-8", "C"}, {}},
      {{"POSIX"}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(language_tags(c.names), c.tags);
}

}  // namespace
}  // namespace tervalon::shell
