/*
 * Checks the translation between the page's HTTP-style requests and the commands behind them, in
 * both directions. Reading a request yields either a finished answer, for a preflight or a
 * refusal, or an invocation with command, payload and headers; the tests tell the two apart by the
 * variant's type. The other direction turns a response into status, content type and body, with
 * optional compression of large JSON. A helper builds a request that is accepted as it stands, and
 * tests alter single parts of it.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "platform/shell/ipc_protocol.hpp"

namespace tervalon::shell {
namespace {

// 64 hex digits, the same length and alphabet that the tests of new_invoke_key expect.
const std::string kKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";
const std::vector<std::string> kTrusted{std::string(kAppOrigin)};

// Sends the expected origin, the right key and a POST, so a test that changes one part knows what
// caused the refusal. The command path is inserted as given, so callers must percent-encode the
// colon and the bar themselves.
IpcRequest post(std::string command_path, std::string body = "{}",
                std::string content_type = "application/json") {
  IpcRequest request;
  request.method = "POST";
  request.uri = "ipc://localhost/" + command_path;
  request.headers = {{"origin", std::string(kAppOrigin)}, {"tervalon-invoke-key", kKey},
                     {"content-type", content_type}};
  request.body.assign(body.begin(), body.end());
  return request;
}

// A missing header gives an empty string, so the comparison in the test fails instead of the
// lookup. Names are compared with their letter case.
std::string header_of(const IpcAnswer& answer, const std::string& name) {
  for (const auto& [key, value] : answer.headers) {
    if (key == name) return value;
  }
  return "";
}

std::string text_of(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(ReadIpcRequest, AnswersBeforeAnyCommandRuns) {
  struct Case {
    const char* name;
    std::function<void(IpcRequest&)> change;
    int status;
  };
  // Each case breaks one thing. The wrong key has the right length and the prefix has the right
  // first 10 characters, so neither a length check nor a partial comparison would be enough.
  const Case cases[] = {
      {"preflight", [](IpcRequest& r) { r.method = "OPTIONS"; }, 204},
      {"GET", [](IpcRequest& r) { r.method = "GET"; }, 405},
      {"PUT", [](IpcRequest& r) { r.method = "PUT"; }, 405},
      {"no origin", [](IpcRequest& r) { r.headers.erase("origin"); }, 403},
      {"another origin", [](IpcRequest& r) { r.headers["origin"] = "http://127.0.0.1:8000"; }, 403},
      {"origin with a path", [](IpcRequest& r) { r.headers["origin"] = "tervalon://localhost.evil"; }, 403},
      {"opaque origin", [](IpcRequest& r) { r.headers["origin"] = "null"; }, 403},
      {"no key", [](IpcRequest& r) { r.headers.erase("tervalon-invoke-key"); }, 403},
      {"wrong key", [](IpcRequest& r) { r.headers["tervalon-invoke-key"] = std::string(kKey.size(), '0'); }, 403},
      {"key prefix", [](IpcRequest& r) { r.headers["tervalon-invoke-key"] = kKey.substr(0, 10); }, 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so changes do not add up.
    IpcRequest request = post("local_storage");
    c.change(request);
    auto read = read_ipc_request(request, kKey, kTrusted);
    ASSERT_TRUE(std::holds_alternative<IpcAnswer>(read));
    const auto& answer = std::get<IpcAnswer>(read);
    EXPECT_EQ(answer.status, c.status);
    // Refusals also name the app's own origin and do not echo the one that was sent.
    EXPECT_EQ(header_of(answer, "Access-Control-Allow-Origin"), kAppOrigin);
  }
}

// The empty header equals the empty key, so a plain comparison would accept the request. An unset
// key has to be refused on its own account.
TEST(ReadIpcRequest, AnEmptyRunKeyLetsNothingThrough) {
  IpcRequest request = post("local_storage");
  request.headers["tervalon-invoke-key"] = "";
  auto read = read_ipc_request(request, "", kTrusted);
  ASSERT_TRUE(std::holds_alternative<IpcAnswer>(read));
  EXPECT_EQ(std::get<IpcAnswer>(read).status, 403);
}

// The command is decoded and the query dropped: plugin%3Afs%7Cread_dir?x=1 becomes
// plugin:fs|read_dir, as %3A is a colon and %7C a bar. Header values are decoded too, so %E4%B8%AD
// becomes the three UTF-8 bytes of one character.
TEST(ReadIpcRequest, ReadsCommandJsonArgumentsAndDecodedHeaders) {
  IpcRequest request = post("plugin%3Afs%7Cread_dir?x=1", R"({"path":"/tmp/a","options":{"baseDir":7}})");
  request.headers["tervalon-path"] = "%E4%B8%AD%20file.txt";
  request.headers["tervalon-options"] = "%7B%22append%22%3Atrue%7D";
  request.headers["user-agent"] = "Mozilla%20stays";
  auto read = read_ipc_request(request, kKey, kTrusted);
  ASSERT_TRUE(std::holds_alternative<Invocation>(read));
  const auto& call = std::get<Invocation>(read);
  EXPECT_EQ(call.command, "plugin:fs|read_dir");
  EXPECT_EQ(std::get<Json>(call.payload), Json::parse(R"({"path":"/tmp/a","options":{"baseDir":7}})"));
  EXPECT_EQ(call.headers.at("tervalon-path"), "\xE4\xB8\xAD file.txt");
  EXPECT_EQ(call.headers.at("tervalon-options"), R"({"append":true})");
  // The key serves only the check at the entrance and is not passed on to commands.
  EXPECT_EQ(call.headers.count("tervalon-invoke-key"), 0u);
  EXPECT_EQ(call.headers.count("user-agent"), 0u);
}

TEST(ReadIpcRequest, KeepsRawBytesUnchanged) {
  // The length is given explicitly because the text starts with a zero byte, at which a
  // constructor without it would stop.
  const std::string bytes("\0\xFF\x01{not json}\r\n", 14);
  auto read = read_ipc_request(post("plugin%3Afs%7Cwrite_file", bytes, "application/octet-stream"), kKey, kTrusted);
  ASSERT_TRUE(std::holds_alternative<Invocation>(read));
  const auto& payload = std::get<Invocation>(read).payload;
  // The content type decides the form of the payload, so these bytes are not run through the JSON
  // parser.
  ASSERT_TRUE(std::holds_alternative<Bytes>(payload));
  EXPECT_EQ(text_of(std::get<Bytes>(payload)), bytes);
}

// Malformed JSON and an unsupported content type both end in 400.
TEST(ReadIpcRequest, RejectsBodiesItCannotRead) {
  for (const auto& [body, type] : std::vector<std::pair<std::string, std::string>>{
           {"{broken", "application/json"}, {"a=b", "application/x-www-form-urlencoded"}}) {
    SCOPED_TRACE(type);
    auto read = read_ipc_request(post("local_storage", body, type), kKey, kTrusted);
    ASSERT_TRUE(std::holds_alternative<IpcAnswer>(read));
    const auto& answer = std::get<IpcAnswer>(read);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.content_type, "application/json");
    // The error is itself a JSON string, so the page can parse a failed answer the same way as a
    // good one.
    EXPECT_TRUE(Json::parse(answer.body.begin(), answer.body.end()).is_string());
  }
}

TEST(IpcAnswer, CarriesTheValueTheErrorOrTheBytes) {
  auto resolved = ipc_answer(Response{true, Json{{"a", 1}}}, kAppOrigin);
  EXPECT_EQ(resolved.status, 200);
  EXPECT_EQ(resolved.content_type, "application/json");
  EXPECT_EQ(text_of(resolved.body), R"({"a":1})");
  EXPECT_EQ(header_of(resolved, "Access-Control-Allow-Origin"), "tervalon://localhost");

  auto rejected = ipc_answer(Response{false, Json("Command x not found")}, kAppOrigin);
  // The resolved flag picks the status, 200 or 400. The error is written as JSON, hence the quotes
  // around the text.
  EXPECT_EQ(rejected.status, 400);
  EXPECT_EQ(text_of(rejected.body), "\"Command x not found\"");

  auto bytes = ipc_answer(Response{true, Bytes{0, 1, 254}}, kAppOrigin);
  EXPECT_EQ(bytes.status, 200);
  EXPECT_EQ(bytes.content_type, "application/octet-stream");
  EXPECT_EQ(bytes.body, (Bytes{0, 1, 254}));

  // JsonText is already serialised and goes out as it stands, so b stays ahead of a.
  auto written = ipc_answer(Response{true, JsonText{R"([{"b":1,"a":2}])"}}, kAppOrigin);
  EXPECT_EQ(written.status, 200);
  EXPECT_EQ(written.content_type, "application/json");
  EXPECT_EQ(text_of(written.body), R"([{"b":1,"a":2}])");
}

TEST(IpcAnswer, DeflatesLargeJsonOnlyForAPageThatAskedAndOnlyWhenResolved) {
  Json rows = Json::array();
  // The rows add up to 76891 bytes of text: 2000 rows of 34 fixed bytes, 6890 digits, 1999 commas
  // and 2 brackets.
  for (int i = 0; i < 2000; ++i) rows.push_back(Json{{"id", "node-" + std::to_string(i)}, {"title", "A passage"}});
  const std::string text = rows.dump();
  // Guards the test itself: below the threshold, the checks that follow would say nothing about
  // compression.
  ASSERT_GE(text.size(), kDeflateFromBytes);

  auto packed = ipc_answer(Response{true, rows}, kAppOrigin, true);
  EXPECT_EQ(packed.status, 200);
  EXPECT_EQ(packed.content_type, kDeflatedJsonType);
  // A quarter of the text is 19222 bytes; rows this repetitive pack far better than that.
  EXPECT_LT(packed.body.size(), text.size() / 4);
  std::string inflated(text.size(), '\0');
  // Passed in as the capacity and returned as the length written. zlib's uncompress expects the
  // zlib wrapper, so the body has to be a zlib stream and not bare deflate data.
  uLongf size = static_cast<uLongf>(inflated.size());
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size, packed.body.data(), packed.body.size()), Z_OK);
  EXPECT_EQ(inflated.substr(0, size), text);

  // Text that is already serialised must take the same route and give the same bytes as the value
  // it came from.
  auto packed_text = ipc_answer(Response{true, JsonText{text}}, kAppOrigin, true);
  EXPECT_EQ(packed_text.content_type, kDeflatedJsonType);
  EXPECT_EQ(packed_text.body, packed.body);

  // Three cases stay plain: a page that did not ask, a body below the threshold, and an error,
  // however long it is.
  EXPECT_EQ(ipc_answer(Response{true, rows}, kAppOrigin, false).content_type, "application/json");
  EXPECT_EQ(ipc_answer(Response{true, Json{{"a", 1}}}, kAppOrigin, true).content_type, "application/json");
  auto refused = ipc_answer(Response{false, Json(text)}, kAppOrigin, true);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.content_type, "application/json");

  IpcRequest asking;
  asking.headers["tervalon-accept-encoding"] = "deflate";
  EXPECT_TRUE(accepts_deflate(asking));
  EXPECT_FALSE(accepts_deflate(IpcRequest{}));
}

// The name is cut at the bar after the plugin: prefix, and both halves must be non-empty. The
// prefix is matched with its letter case.
TEST(SplitPluginCommand, SplitsOnlyWellFormedNames) {
  auto split = split_plugin_command("plugin:native-auth|google_sign_in");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->plugin, "native-auth");
  EXPECT_EQ(split->command, "google_sign_in");
  for (const char* name : {"local_storage", "plugin:fs", "plugin:|read_dir", "plugin:fs|", "Plugin:fs|read_dir"}) {
    EXPECT_FALSE(split_plugin_command(name)) << name;
  }
}

}  // namespace
}  // namespace tervalon::shell
