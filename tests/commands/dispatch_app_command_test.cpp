/*
 * Checks which command names the dispatcher takes, how bad arguments are refused, and which words
 * the dictionary lookup accepts. Dispatch tests share one fixture helper, which builds a call on a
 * fake app, hands it to the dispatcher and returns the probe that collects the answer. The word
 * rule is tested by direct calls, without the dispatcher.
 */
#include "src/commands/dispatch_app_command.hpp"

#include <gtest/gtest.h>

#include "src/commands/system_dictionary.hpp"
#include "english-word/english_word.hpp"
#include "tests/shell-fakes/fake_app.hpp"

namespace tervalon {
namespace {

using shell::Json;
using testing::ReplyProbe;

class DispatchTest : public ::testing::Test {
 protected:
  // The dispatcher's result tells only whether it took the name, not whether the command
  // succeeded: a call refused for its arguments still counts as handled, so the error cases keep
  // the default.
  ReplyProbe dispatch(const std::string& name, shell::Payload payload, bool expect_handled = true) {
    ReplyProbe probe;
    auto call = app.call(name, std::move(payload), probe);
    EXPECT_EQ(commands.dispatch_app_command(call), expect_handled) << name;
    if (!expect_handled) {
      // Not ours: the call is left whole for the door's "not found" answer.
      EXPECT_EQ(call.command, name);
      EXPECT_FALSE(probe.answered());
    }
    return probe;
  }

  // Declared first because `app` is built from its path; destruction runs in reverse, so the
  // folder outlives the app and the commands.
  test_support::TempFolder temp;
  testing::FakeApp app{temp.path()};
  AppCommands commands;
};

TEST_F(DispatchTest, MatchesOnlyTheExactNames) {
  // "local_storag" is a prefix of a real name and "import_native_documents" has one as its prefix,
  // so a prefix comparison in either direction fails here, as do trimming and ignoring case.
  for (const char* name : {"Local_storage", "local_storage ", " local_storage", "local_storag", "LOCAL_STORAGE",
                           "import_native_Document", "import_native_documents", "lookup_system_dictionar",
                           "plugin:fs|read_file", ""}) {
    dispatch(name, Json::object(), false);
  }
}

TEST_F(DispatchTest, ArgumentErrorsNameTheFirstBadKey) {
  const std::string id = "6f1c2a8e-0000-4000-8000-000000000000";
  struct Case {
    std::string command;
    shell::Payload payload;
    std::string error;
  };
  // `uri` is checked before `id`: with 1.5 and 5 both wrong, only `uri` is named. An empty array
  // reads as a missing key, while bytes get a message of their own. In the last two rows the
  // arguments pass and the command itself fails; the unknown key `extra` is ignored.
  const Case cases[] = {
      {"import_native_document", Json::object(),
       "invalid args `uri` for command `import_native_document`: command import_native_document missing required key uri"},
      {"import_native_document", Json::array(),
       "invalid args `uri` for command `import_native_document`: command import_native_document missing required key uri"},
      {"import_native_document", Json{{"id", id}},
       "invalid args `uri` for command `import_native_document`: command import_native_document missing required key uri"},
      {"import_native_document", Json{{"uri", "/tmp/a.pdf"}},
       "invalid args `id` for command `import_native_document`: command import_native_document missing required key id"},
      {"import_native_document", Json{{"uri", "/tmp/a.pdf"}, {"id", 5}},
       "invalid args `id` for command `import_native_document`: invalid type: integer `5`, expected a string"},
      {"import_native_document", Json{{"uri", 1.5}, {"id", 5}},
       "invalid args `uri` for command `import_native_document`: invalid type: floating point `1.5`, expected a string"},
      {"import_native_document", Json{{"uri", {{"a", 1}}}, {"id", id}},
       "invalid args `uri` for command `import_native_document`: invalid type: map, expected a string"},
      {"import_native_document", shell::Bytes{1, 2},
       "invalid args `uri` for command `import_native_document`: command import_native_document expected a value for "
       "key uri but the IPC call used a bytes payload"},
      {"lookup_system_dictionary", Json{{"word", nullptr}},
       "invalid args `word` for command `lookup_system_dictionary`: invalid type: null, expected a string"},
      {"lookup_system_dictionary", Json{{"word", true}},
       "invalid args `word` for command `lookup_system_dictionary`: invalid type: boolean `true`, expected a string"},
      {"lookup_system_dictionary", Json{{"word", Json::array()}},
       "invalid args `word` for command `lookup_system_dictionary`: invalid type: sequence, expected a string"},
      {"lookup_system_dictionary", Json{{"word", "well-known"}, {"extra", 1}},
       "System dictionary is unavailable on this platform"},
      {"lookup_system_dictionary", Json{{"word", "two words"}}, "Select one English word"},
  };
  for (const auto& c : cases) EXPECT_EQ(dispatch(c.command, c.payload).error(), c.error);
  // The arguments were refused before the command ran: nothing was created.
  EXPECT_FALSE(std::filesystem::exists(app.folders().app_data));
}

TEST_F(DispatchTest, LocalStorageIsAnsweredByItsTask) {
  // No `action`: the dispatcher still takes the call; the rejection comes later.
  auto probe = dispatch("local_storage", Json::object());
  // Ruling out both no answer and success leaves a rejection, whose wording this test leaves open.
  EXPECT_NE(probe.error(), "<no answer>");
  EXPECT_NE(probe.error(), "<resolved>");
}

TEST(EnglishWord, FollowsTheWordRule) {
  struct Case {
    std::string word;
    bool english;
  };
  // Letters, straight apostrophes and hyphens pass, even with no letter among them, from 1 to 64
  // bytes: 64 times 'a' passes, 65 fails. Accented letters and the curly apostrophe are refused as
  // non-ASCII bytes.
  const Case cases[] = {
      {"don't", true}, {"well-known", true}, {"A", true}, {"-", true}, {"''", true}, {"co--operate", true},
      {std::string(64, 'a'), true}, {std::string(65, 'a'), false}, {"", false}, {"two words", false},
      {"42", false}, {"caf\xC3\xA9", false}, {"don\xE2\x80\x99t", false}, {"tab\t", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_english_word(c.word), c.english) << c.word;
    // Both outcomes are errors, so the message shows how far a word got: the platform error means
    // it passed the word rule.
    EXPECT_EQ(lookup_system_dictionary(c.word).error(),
              c.english ? "System dictionary is unavailable on this platform" : "Select one English word");
  }
}

}  // namespace
}  // namespace tervalon
