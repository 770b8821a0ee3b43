/*
 * Pins the exact reply of each native-auth command over a table of payloads, including the wording
 * of refusals. The table's rows pair a command and a payload with either a value or an error, and
 * one test sends them all through a single plugin and compares. The sign-in flow is replaced by a
 * function that answers according to the nonce, so no browser or network is involved. A second
 * test covers the names that the plugin must leave alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native-auth/native_auth_plugin.hpp"
#include "tests/shell-fakes/fake_app.hpp"

namespace tervalon::native_auth {
namespace {

using shell::Json;
using testing::ReplyProbe;

// A stand-in for the desktop flow whose answer depends on the nonce, so that
// one table shows every outcome and that the nonce reaches the flow unchanged.
DesktopSignInResult scripted_flow(const shell::AppHandle&, const std::string& nonce) {
  // Both special nonces obey the challenge rule, with 21 and 19 characters, so they get as far as
  // the flow. A nonce that broke the rule would be refused before this function runs.
  if (nonce == "reader-cancelled-0001") return SignInCancelled{};
  if (nonce == "second-sign-in-0001") return SignInFailed{"Google sign-in is already open"};
  // Repeating the nonce in the token shows that it arrived unchanged, up to the 128-character one
  // in the table.
  return IdToken{"id-token-for-" + nonce};
}

// The text for an argument that is absent. The command is named twice, once in the general opening
// and once in the detail.
std::string missing(const std::string& command, const std::string& key) {
  return "invalid args `" + key + "` for command `" + command + "`: command " + command + " missing required key " +
         key;
}
// The text for a value of the wrong JSON type. For google_sign_in with the nonce 5 it reads:
// invalid args `nonce` for command `google_sign_in`: invalid type: integer `5`, expected a string.
// The found part shows the value for numbers, booleans and strings, but only the kind for null, a
// sequence or a map.
std::string wrong(const std::string& command, const std::string& key, const std::string& found,
                  const std::string& expected) {
  return "invalid args `" + key + "` for command `" + command + "`: invalid type: " + found + ", expected " +
         expected;
}
// The text for a raw bytes payload sent to a command that needs a named argument. It names the
// first key the command reads. Commands without arguments never give it.
std::string bytes_refused(const std::string& command, const std::string& key) {
  return "invalid args `" + key + "` for command `" + command + "`: command " + command +
         " expected a value for key " + key + " but the IPC call used a bytes payload";
}

// Sixteen characters, the shortest nonce that is accepted. Adding a single bad character to it
// tests the character rule without a length fault.
const std::string kNonce16 = "abcdefghijklmnop";
// Has digits, a hyphen, letters and an underscore before the suffix, all of which are accepted
// there.
const std::string kClientId = "123456-abc_def.apps.googleusercontent.com";
// Accepted as a client ID by itself, so the part before it may be empty. Without its leading dot
// it is refused.
const std::string kSuffix = ".apps.googleusercontent.com";

// One row of the table. An empty error marks a row that must resolve, so a rejection with an empty
// text could not be written here.
struct Case {
  std::string command;
  shell::Payload payload;
  Json value;         // the resolved value, when `error` is empty
  std::string error;  // the rejection text
};

// Builds a complete argument object with the key in the exact spelling the command reads. The rows
// with "server_client_id" and "serverclientid" show that other spellings count as missing.
Json google(const std::string& nonce, const std::string& client_id) {
  return {{"nonce", nonce}, {"serverClientId", client_id}};
}
// Leaves the error empty, which is what makes the test compare the value.
Case resolves(std::string command, shell::Payload payload, Json value) {
  return {std::move(command), std::move(payload), std::move(value), ""};
}
// The null value is only a filler; the test does not look at it when an error is set.
Case refuses(std::string command, shell::Payload payload, std::string error) {
  return {std::move(command), std::move(payload), nullptr, std::move(error)};
}

// Rows with two faults fix the order of the checks. A short nonce without a client ID reports the
// missing key, since both arguments are read before either is judged. A short nonce with a bad
// client ID reports the nonce, since that rule comes first.
std::vector<Case> reply_table() {
  // As text these two bytes would be an empty JSON object. The rows that use them show that a
  // bytes payload is not parsed as JSON.
  const shell::Bytes bytes{'{', '}'};
  const std::string gsi = "google_sign_in";
  // A nonce has 16 to 128 ASCII letters, digits, hyphens or underscores. Lengths 15 and 129 are
  // refused, and so is "abcdefghijklmno.", which has the right length of 16 but ends in a dot. The
  // plus, slash and equals sign of ordinary base64 are refused as well.
  const std::string nonce_refused = "Invalid authorization challenge";
  // The suffix must close the string in lower case, so capitals in it, a trailing space or a
  // trailing line break are refused. A space, slash, colon or plus before it is refused too.
  const std::string client_refused = "Invalid Google server client ID";
  // What sign_in gives for a valid nonce. An invalid one gets the challenge refusal first, and
  // extra keys make no difference.
  const std::string apple = "Apple login is available only in the native Apple app";
  // Given once the arguments have passed their checks. Consent gets it for true and for false
  // alike, but not for 1 or "true", which are type errors.
  const std::string not_configured = "Native analytics is not configured for this platform";
  // Shared by a bad event name and a bad screen. An absent or null screen is fine, but an empty
  // one or "Login" is not, and names must match in case and without spaces. A screen of 5 gives a
  // type error even beside an unknown name, because both arguments are read before the lists are
  // consulted.
  const std::string unsupported = "Unsupported analytics event";
  // Arguments are found by name: an array holding the right values in order still lacks its first
  // key, while unknown keys are ignored. A dictionary word has 1 to 64 ASCII letters, apostrophes
  // or hyphens and is not trimmed. A lone "-" therefore passes, but a typographic apostrophe or an
  // accented letter does not.
  return {
      // google_sign_out: no argument to take, so nothing can refuse it.
      resolves("google_sign_out", Json::object(), nullptr),
      resolves("google_sign_out", Json{{"app", "other"}, {"nonce", 5}}, nullptr),
      resolves("google_sign_out", Json::array({1, 2}), nullptr),
      resolves("google_sign_out", Json("text"), nullptr),
      resolves("google_sign_out", bytes, nullptr),

      // google_sign_in: arguments first, in order, then the challenge, then the client ID.
      resolves(gsi, google(kNonce16, kClientId), {{"idToken", "id-token-for-" + kNonce16}}),
      resolves(gsi, google(std::string(128, '_'), kClientId), {{"idToken", "id-token-for-" + std::string(128, '_')}}),
      resolves(gsi, google("Az09-_Az09-_Az09", kSuffix), {{"idToken", "id-token-for-Az09-_Az09-_Az09"}}),
      resolves(gsi, Json{{"nonce", kNonce16}, {"serverClientId", kClientId}, {"app", 1}, {"extra", true}},
               {{"idToken", "id-token-for-" + kNonce16}}),
      resolves(gsi, google("reader-cancelled-0001", kClientId), {{"cancelled", true}}),
      refuses(gsi, google("second-sign-in-0001", kClientId), "Google sign-in is already open"),
      refuses(gsi, Json::object(), missing(gsi, "nonce")),
      refuses(gsi, Json{{"serverClientId", "bad"}}, missing(gsi, "nonce")),
      refuses(gsi, Json{{"nonce", nullptr}, {"serverClientId", kClientId}}, wrong(gsi, "nonce", "null", "a string")),
      refuses(gsi, Json{{"nonce", 5}}, wrong(gsi, "nonce", "integer `5`", "a string")),
      refuses(gsi, Json{{"nonce", {kNonce16}}}, wrong(gsi, "nonce", "sequence", "a string")),
      refuses(gsi, Json{{"nonce", "short"}}, missing(gsi, "serverClientId")),
      refuses(gsi, Json{{"nonce", kNonce16}, {"server_client_id", kClientId}}, missing(gsi, "serverClientId")),
      refuses(gsi, Json{{"nonce", kNonce16}, {"serverclientid", kClientId}}, missing(gsi, "serverClientId")),
      refuses(gsi, Json{{"nonce", kNonce16}, {"serverClientId", false}},
              wrong(gsi, "serverClientId", "boolean `false`", "a string")),
      refuses(gsi, Json::array({kNonce16, kClientId}), missing(gsi, "nonce")),
      refuses(gsi, bytes, bytes_refused(gsi, "nonce")),
      refuses(gsi, google(std::string(15, 'a'), kClientId), nonce_refused),
      refuses(gsi, google(std::string(129, 'a'), kClientId), nonce_refused),
      refuses(gsi, google("", kClientId), nonce_refused),
      refuses(gsi, google("abcdefghijklmno.", kClientId), nonce_refused),
      refuses(gsi, google("abcdefgh+ijklmnop", kClientId), nonce_refused),
      refuses(gsi, google("abcdefgh/ijklmnop=", kClientId), nonce_refused),
      refuses(gsi, google("abcdefgh ijklmnop", kClientId), nonce_refused),
      refuses(gsi, google("abcdefghijklmnop\xC3\xA9", kClientId), nonce_refused),
      refuses(gsi, google("short", "bad client"), nonce_refused),
      refuses(gsi, google(kNonce16, kSuffix.substr(1)), client_refused),
      refuses(gsi, google(kNonce16, "x.APPS.googleusercontent.com"), client_refused),
      refuses(gsi, google(kNonce16, kClientId + " "), client_refused),
      refuses(gsi, google(kNonce16, kClientId + "\n"), client_refused),
      refuses(gsi, google(kNonce16, "a b" + kSuffix), client_refused),
      refuses(gsi, google(kNonce16, "a/b" + kSuffix), client_refused),
      refuses(gsi, google(kNonce16, "https:" + kSuffix), client_refused),
      refuses(gsi, google(kNonce16, "a+b" + kSuffix), client_refused),

      // sign_in: the challenge rule, then the fixed refusal.
      refuses("sign_in", Json{{"nonce", std::string(16, 'Q')}}, apple),
      refuses("sign_in", Json{{"nonce", std::string(64, '-') + std::string(64, '_')}}, apple),
      refuses("sign_in", Json{{"nonce", kNonce16}, {"serverClientId", "anything"}}, apple),
      refuses("sign_in", Json{{"nonce", std::string(15, 'a')}}, nonce_refused),
      refuses("sign_in", Json{{"nonce", std::string(129, 'a')}}, nonce_refused),
      refuses("sign_in", Json{{"nonce", ""}}, nonce_refused),
      refuses("sign_in", Json{{"nonce", "abcdefghijklmnop="}}, nonce_refused),
      refuses("sign_in", Json{{"nonce", "\xC3\xA9" + kNonce16}}, nonce_refused),
      refuses("sign_in", Json::object(), missing("sign_in", "nonce")),
      refuses("sign_in", Json{{"nonce", nullptr}}, wrong("sign_in", "nonce", "null", "a string")),
      refuses("sign_in", Json{{"nonce", 12}}, wrong("sign_in", "nonce", "integer `12`", "a string")),
      refuses("sign_in", bytes, bytes_refused("sign_in", "nonce")),

      // pick_document: no argument, one refusal.
      refuses("pick_document", Json::object(), "Use the platform book picker"),
      refuses("pick_document", Json{{"path", "/a.pdf"}, {"name", "a.pdf"}, {"cancelled", false}},
              "Use the platform book picker"),
      refuses("pick_document", Json(nullptr), "Use the platform book picker"),
      refuses("pick_document", bytes, "Use the platform book picker"),

      // open_dictionary: the word as received, under the English-word rule.
      refuses("open_dictionary", Json{{"word", "Serendipity"}}, "Use the platform dictionary"),
      refuses("open_dictionary", Json{{"word", "don't"}}, "Use the platform dictionary"),
      refuses("open_dictionary", Json{{"word", "well-known"}, {"other", 1}}, "Use the platform dictionary"),
      refuses("open_dictionary", Json{{"word", std::string(64, 'a')}}, "Use the platform dictionary"),
      refuses("open_dictionary", Json{{"word", "-"}}, "Use the platform dictionary"),
      refuses("open_dictionary", Json{{"word", "'-'"}}, "Use the platform dictionary"),
      refuses("open_dictionary", Json{{"word", ""}}, "Select one English word"),
      refuses("open_dictionary", Json{{"word", std::string(65, 'a')}}, "Select one English word"),
      refuses("open_dictionary", Json{{"word", " word"}}, "Select one English word"),
      refuses("open_dictionary", Json{{"word", "word "}}, "Select one English word"),
      refuses("open_dictionary", Json{{"word", "two words"}}, "Select one English word"),
      refuses("open_dictionary", Json{{"word", "b4"}}, "Select one English word"),
      refuses("open_dictionary", Json{{"word", "caf\xC3\xA9"}}, "Select one English word"),
      refuses("open_dictionary", Json{{"word", "don\xE2\x80\x99t"}}, "Select one English word"),
      refuses("open_dictionary", Json::object(), missing("open_dictionary", "word")),
      refuses("open_dictionary", Json{{"word", 3}}, wrong("open_dictionary", "word", "integer `3`", "a string")),
      refuses("open_dictionary", Json{{"word", nullptr}}, wrong("open_dictionary", "word", "null", "a string")),
      refuses("open_dictionary", Json{{"word", {"a"}}}, wrong("open_dictionary", "word", "sequence", "a string")),

      // analytics_event: arguments first, then the event list, then the screen list.
      refuses("analytics_event", Json{{"name", "screen_view"}, {"screen", "shelf"}}, not_configured),
      refuses("analytics_event", Json{{"name", "screen_view"}}, not_configured),
      refuses("analytics_event", Json{{"name", "screen_view"}, {"screen", nullptr}}, not_configured),
      refuses("analytics_event", Json{{"name", "book_imported"}, {"screen", "reader"}}, not_configured),
      refuses("analytics_event", Json{{"name", "node_reorganized"}, {"screen", "account"}, {"x", 1}}, not_configured),
      refuses("analytics_event", Json{{"name", "Screen_view"}}, unsupported),
      refuses("analytics_event", Json{{"name", " screen_view"}}, unsupported),
      refuses("analytics_event", Json{{"name", "screen_view "}}, unsupported),
      refuses("analytics_event", Json{{"name", "screen_vie"}}, unsupported),
      refuses("analytics_event", Json{{"name", "excerpt_created"}, {"screen", ""}}, unsupported),
      refuses("analytics_event", Json{{"name", "excerpt_created"}, {"screen", "Login"}}, unsupported),
      refuses("analytics_event", Json{{"name", "login"}, {"screen", "login"}}, unsupported),
      refuses("analytics_event", Json{{"name", ""}}, unsupported),
      refuses("analytics_event", Json{{"name", "unknown"}, {"screen", 5}},
              wrong("analytics_event", "screen", "integer `5`", "a string")),
      refuses("analytics_event", Json{{"screen", 5}}, missing("analytics_event", "name")),
      refuses("analytics_event", Json{{"name", nullptr}, {"screen", "shelf"}},
              wrong("analytics_event", "name", "null", "a string")),
      refuses("analytics_event", Json{{"name", 7}}, wrong("analytics_event", "name", "integer `7`", "a string")),
      refuses("analytics_event", Json::array(), missing("analytics_event", "name")),
      refuses("analytics_event", bytes, bytes_refused("analytics_event", "name")),

      // analytics_consent: a JSON boolean, never converted.
      refuses("analytics_consent", Json{{"accepted", true}}, not_configured),
      refuses("analytics_consent", Json{{"accepted", false}, {"other", "x"}}, not_configured),
      refuses("analytics_consent", Json::object(), missing("analytics_consent", "accepted")),
      refuses("analytics_consent", Json{{"accepted", nullptr}}, wrong("analytics_consent", "accepted", "null", "a boolean")),
      refuses("analytics_consent", Json{{"accepted", "true"}},
              wrong("analytics_consent", "accepted", "string \"true\"", "a boolean")),
      refuses("analytics_consent", Json{{"accepted", 1}}, wrong("analytics_consent", "accepted", "integer `1`", "a boolean")),
      refuses("analytics_consent", Json{{"accepted", Json::object()}},
              wrong("analytics_consent", "accepted", "map", "a boolean")),
      refuses("analytics_consent", Json("accepted"), missing("analytics_consent", "accepted")),
      refuses("analytics_consent", bytes, bytes_refused("analytics_consent", "accepted")),
  };
}

class NativeAuthPluginTest : public ::testing::Test {
 protected:
  // Hands the plugin the bare command name while the call carries the full one with its prefix.
  // The expectation fails if the plugin disowns the name, so a misspelt row is noticed apart from
  // its reply.
  ReplyProbe send(const std::string& command, shell::Payload payload) {
    ReplyProbe probe;
    auto call = app.call("plugin:native-auth|" + command, std::move(payload), probe);
    EXPECT_TRUE(plugin->handle(command, call)) << command;
    return probe;
  }

  // Declared before the app, which is built on its path and is destroyed first.
  test_support::TempFolder temp;
  testing::FakeApp app{temp.path()};
  // One plugin serves each row of a test, so a call that left something behind could spoil the
  // rows after it.
  shell::PluginPtr plugin = make_native_auth_plugin(scripted_flow);
};

TEST_F(NativeAuthPluginTest, AnswersEveryCommandAsTheTableSays) {
  EXPECT_EQ(plugin->name(), "native-auth");
  for (const auto& c : reply_table()) {
    // Only for the failure message. A bytes payload has no JSON to print, so the variant is tested
    // before it is read.
    const std::string payload = std::holds_alternative<Json>(c.payload) ? std::get<Json>(c.payload).dump() : "<bytes>";
    SCOPED_TRACE(c.command + " " + payload);
    auto probe = send(c.command, c.payload);
    // The same rule as in the table: an empty error means that the call must resolve.
    if (c.error.empty()) {
      EXPECT_EQ(probe.value(), c.value);
    } else {
      EXPECT_EQ(probe.error(), c.error);
    }
  }
}

TEST_F(NativeAuthPluginTest, LeavesNamesThatAreNotItsOwnUntouched) {
  // Near misses of real names: other capitals, one letter changed, added or dropped, and a
  // trailing space. They fail a comparison that ignores case, looks at a prefix or trims. The
  // empty name and two unrelated ones complete the list.
  for (const char* name : {"SIGN_IN", "sign_In", "sign_inx", "sign_i", "google_sign_im", "google_sign_out ",
                           "Google_sign_in", "open_dictionarY", "analytics_events", "analytics_consen",
                           "lookup_system_dictionary", "local_storage", ""}) {
    ReplyProbe probe;
    const std::string full = "plugin:native-auth|" + std::string(name);
    auto call = app.call(full, Json::object(), probe);
    // False tells the caller that the command belongs to someone else, so the call must come back
    // usable.
    EXPECT_FALSE(plugin->handle(name, call)) << name;
    // Still whole, for the door's "Command <name> not found".
    EXPECT_EQ(call.command, full);
    // Checked while the call is still alive in this turn of the loop, so a reply seen here could
    // only have been sent by the plugin.
    EXPECT_FALSE(probe.answered()) << name;
  }
}

}  // namespace
}  // namespace tervalon::native_auth
