#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "platform/plugins/updater/updater_plugin.hpp"
#include "tests/updater/https_stand_in.hpp"
#include "tests/updater/minisign_signer.hpp"
#include "tests/support/file_text.hpp"
#include "tests/updater/updater_test_app.hpp"

namespace tervalon::updater_testing {
namespace {

namespace fs = std::filesystem;

void write_text(const fs::path& path, const std::string& text, fs::perms mode) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, mode);
}

// A program large enough to arrive in several chunks.
std::string new_program() {
  std::string program;
  for (int i = 0; program.size() < 200 * 1024; ++i) program += "new program line " + std::to_string(i) + "\n";
  return program;
}

class UpdaterPluginTest : public ::testing::Test {
 protected:
  test_support::TempFolder temp;
  UpdaterTestApp app{temp.path()};
  HttpsStandIn stand_in{temp.path()};
  TestSigningKey key;
  const std::string endpoint_path = "/api/v1/updates/linux/" + std::string(plugins::build_architecture()) + "/1.1.2";
  const std::string package_path = "/packages/tervalon-1.2.0";
  const std::string program = new_program();
  const fs::path executable = temp.path() / "bin" / "tervalon";

  void SetUp() override { write_text(executable, "old program", fs::perms(0750)); }

  shell::PluginPtr make_plugin(std::string endpoint = "", bool require_signed_version = true) {
    plugins::UpdaterSettings settings;
    settings.endpoints = {endpoint.empty() ? stand_in.origin() + "/api/v1/updates/linux/{{arch}}/{{current_version}}"
                                           : endpoint};
    settings.pubkey = key.public_key_setting();
    settings.require_signed_version = require_signed_version;
    plugins::UpdaterEnvironment environment;
    environment.current_version = "1.1.2";
    environment.trusted_ca_file = stand_in.authority_file();
    environment.executable = [this]() -> Result<fs::path> { return executable; };
    environment.arguments = [this] { return std::vector<std::string>{executable.string(), "--automation"}; };
    environment.start = [this](const fs::path& path, const std::vector<std::string>& arguments) -> Result<void> {
      started.push_back({path.string(), arguments});
      if (fail_start) return fail("cannot start");
      return {};
    };
    environment.end_process = [this] { ++ended; };
    auto plugin = plugins::make_updater_plugin(std::move(settings), std::move(environment));
    EXPECT_TRUE(plugin->initialise(app).ok());
    return plugin;
  }

  Json answer(const std::string& version, const std::string& signature) const {
    return {{"version", version},
            {"notes", "Faster page turns.\nFixed the map."},
            {"pub_date", "2026-11-02T10:00:00Z"},
            {"platforms",
             {{"linux-x86_64", {{"url", stand_in.origin() + package_path}, {"signature", signature}}},
              {"windows-x86_64", {{"url", "https://elsewhere.invalid/setup.exe"}, {"signature", "AAAA"}}}}}};
  }

  void offer(const Json& body) { stand_in.answer(endpoint_path, {200, "application/json", body.dump()}); }
  void offer_signed(const std::string& signature) {
    offer(answer("1.2.0", signature));
    stand_in.answer(package_path, {200, "application/octet-stream", program});
  }

  // check, then download; the download's reply.
  testing::ReplyProbe check_and_download(shell::Plugin& plugin, Json* offered = nullptr) {
    auto checked = app.send(plugin, "check", {{"timeout", 15000}});
    const Json update = checked.value();
    if (offered) *offered = update;
    EXPECT_TRUE(update.is_object()) << update.dump();
    return app.send(plugin, "download", {{"onEvent", "updater-download-1"}, {"rid", update.value("rid", 0)},
                                         {"timeout", 300000}});
  }

  std::vector<std::pair<std::string, std::vector<std::string>>> started;
  bool fail_start = false;
  int ended = 0;
};

TEST_F(UpdaterPluginTest, NewerUpdateIsOfferedDownloadedVerifiedAndInstalled) {
  offer_signed(key.sign(bytes_of(program), "timestamp:1793613600\tfile:tervalon\tversion:1.2.0"));
  auto plugin = make_plugin();

  Json update;
  auto downloaded = check_and_download(*plugin, &update);
  EXPECT_EQ(update["currentVersion"], "1.1.2");
  EXPECT_EQ(update["version"], "1.2.0");
  EXPECT_EQ(update["body"], "Faster page turns.\nFixed the map.");
  EXPECT_EQ(update["date"], "2026-11-02T10:00:00Z");
  EXPECT_EQ(update["rawJson"], answer("1.2.0", update["rawJson"]["platforms"]["linux-x86_64"]["signature"]));
  EXPECT_EQ(stand_in.requested_paths().front(), endpoint_path);

  const Json bytes_rid = downloaded.value();
  ASSERT_TRUE(bytes_rid.is_number_integer()) << bytes_rid.dump();
  EXPECT_NE(bytes_rid, update["rid"]);

  // Started with the length, one Progress per chunk adding up to it, Finished last.
  const auto events = app.events("updater-download-1");
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.front(), Json({{"event", "Started"}, {"data", {{"contentLength", program.size()}}}}));
  EXPECT_EQ(events.back(), Json({{"event", "Finished"}}));
  std::size_t received = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    ASSERT_EQ(events[i]["event"], "Progress");
    received += events[i]["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(received, program.size());

  auto installed = app.send(*plugin, "install",
                            {{"updateRid", update["rid"]}, {"bytesRid", bytes_rid}, {"restartAfterInstall", true}});
  EXPECT_EQ(installed.error(), "<resolved>");  // only the test's end of the process returns
  EXPECT_EQ(test_support::file_text(executable), program);
  EXPECT_EQ(fs::status(executable).permissions(), fs::perms(0750));
  EXPECT_EQ(std::distance(fs::directory_iterator(executable.parent_path()), fs::directory_iterator()), 1);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].first, executable.string());
  EXPECT_EQ(started[0].second, (std::vector<std::string>{executable.string(), "--automation"}));
  EXPECT_EQ(ended, 1);
}

TEST_F(UpdaterPluginTest, CheckAnswersOnlyANewerVersionAndRefusesIncompleteAnswers) {
  auto plugin = make_plugin();
  const std::string signature = key.sign(bytes_of(program), "version:1.2.0");
  const std::string url = stand_in.origin() + package_path;
  struct Case {
    std::string name;
    StandInAnswer answer;
    std::string outcome;  // "null", a version, or the rejection text
  };
  const Case cases[] = {
      {"no update", {204, "", ""}, "null"},
      {"same version", {200, "application/json", answer("1.1.2", signature).dump()}, "null"},
      {"downgrade offered", {200, "application/json", answer("1.0.9", signature).dump()}, "null"},
      {"pre-release of the running version", {200, "application/json", answer("1.1.2-beta.1", signature).dump()}, "null"},
      {"newer, listed under platforms", {200, "application/json", answer("1.2.0", signature).dump()}, "1.2.0"},
      {"newer, at the top level",
       {200, "application/json", Json({{"version", "1.10.0"}, {"url", url}, {"signature", signature}}).dump()},
       "1.10.0"},
      {"missing url",
       {200, "application/json", Json({{"version", "1.2.0"}, {"signature", signature}}).dump()},
       "the `url` field was not set on the updater response"},
      {"missing signature",
       {200, "application/json",
        Json({{"version", "1.2.0"}, {"platforms", {{"linux-x86_64", {{"url", url}}}}}}).dump()},
       "the `signature` field was not set on the updater response"},
      {"no entry for this platform",
       {200, "application/json", Json({{"version", "1.2.0"}, {"platforms", {{"windows-x86_64", {{"url", url}}}}}}).dump()},
       "the platform `linux-x86_64` was not found on the updater response"},
      {"no version", {200, "application/json", Json({{"url", url}}).dump()},
       "the `version` field was not set on the updater response"},
      {"not JSON", {200, "application/json", "<html>"}, "the updater response is not valid JSON"},
      {"server error", {500, "text/plain", "down"}, "the update endpoint answered with status 500"},
  };
  for (const auto& c : cases) {
    stand_in.answer(endpoint_path, c.answer);
    auto probe = app.send(*plugin, "check", {{"timeout", 15000}});
    if (c.outcome == "null") {
      EXPECT_EQ(probe.value(), nullptr) << c.name;
    } else if (c.outcome.starts_with("1.")) {
      EXPECT_EQ(probe.value().value("version", ""), c.outcome) << c.name;
    } else {
      EXPECT_EQ(probe.error(), c.outcome) << c.name;
    }
  }
}

TEST_F(UpdaterPluginTest, DownloadRefusesWhatTheKeyDoesNotVouchFor) {
  const TestSigningKey other_key;
  auto tampered = key.sign_parts(bytes_of(program), "timestamp:1\tversion:1.1.3");
  tampered.trusted_comment = "timestamp:1\tversion:1.2.0";
  struct Case {
    std::string name;
    std::string signature;
    std::string error;  // empty: accepted
    bool require_signed_version = true;
  };
  const Case cases[] = {
      {"bad signature", key.sign(bytes_of(program + "!"), "version:1.2.0"), "the update package signature is invalid"},
      {"wrong key id", other_key.sign(bytes_of(program), "version:1.2.0"),
       "the update was signed with another key than the update public key"},
      {"tampered trusted comment", tampered.encoded(), "the trusted comment of the update signature is invalid"},
      {"signature without version", key.sign(bytes_of(program), "timestamp:1\tfile:tervalon"),
       "the update signature does not name the version it was signed for"},
      {"version mismatch", key.sign(bytes_of(program), "timestamp:1\tversion:1.3.0"),
       "the update signature names version 1.3.0, not the offered version 1.2.0"},
      {"not a signature", base64("hello"), "the update signature is not a minisign signature"},
      {"unversioned signature where no version is required", key.sign(bytes_of(program), "file:tervalon"), "", false},
      {"signature over the whole file", key.sign(bytes_of(program), "version:1.2.0", false), ""},
  };
  for (const auto& c : cases) {
    offer_signed(c.signature);
    auto plugin = make_plugin("", c.require_signed_version);
    auto downloaded = check_and_download(*plugin);
    if (c.error.empty()) {
      EXPECT_TRUE(downloaded.value().is_number_integer()) << c.name << ": " << downloaded.error();
    } else {
      EXPECT_EQ(downloaded.error(), c.error) << c.name;
    }
  }
}

TEST_F(UpdaterPluginTest, OnlyHttpsIsSpoken) {
  const std::string http_endpoint =
      "http://127.0.0.1:" + stand_in.origin().substr(stand_in.origin().rfind(':') + 1) + "/api/v1/updates/linux/{{arch}}/{{current_version}}";
  auto insecure = make_plugin(http_endpoint);
  EXPECT_EQ(app.send(*insecure, "check", {{"timeout", 15000}}).error(),
            "the update endpoint must use https: http://127.0.0.1:" +
                stand_in.origin().substr(stand_in.origin().rfind(':') + 1) + endpoint_path);
  EXPECT_TRUE(stand_in.requested_paths().empty());

  // A package offered over plain http is not fetched either.
  Json body = answer("1.2.0", key.sign(bytes_of(program), "version:1.2.0"));
  body["platforms"]["linux-x86_64"]["url"] = "http://127.0.0.1:1" + package_path;
  offer(body);
  auto plugin = make_plugin();
  EXPECT_EQ(check_and_download(*plugin).error(),
            "the update package could not be downloaded: only https URLs are allowed: http://127.0.0.1:1" + package_path);
}

TEST_F(UpdaterPluginTest, CheckGivesUpAtItsTimeOut) {
  auto plugin = make_plugin();
  stand_in.answer(endpoint_path, {200, "application/json", answer("1.2.0", "x").dump(), true, std::chrono::seconds(4)});
  // The stand-in answers only after 4 s: the time-out's own text shows the call did not wait for it.
  auto probe = app.send(*plugin, "check", {{"timeout", 300}});
  EXPECT_NE(probe.error().find("Timeout was reached"), std::string::npos) << probe.error();
}

TEST_F(UpdaterPluginTest, DownloadWithoutAnnouncedLengthStartsWithNull) {
  offer(answer("1.2.0", key.sign(bytes_of(program), "version:1.2.0")));
  stand_in.answer(package_path, {200, "application/octet-stream", program, false});
  auto plugin = make_plugin();
  EXPECT_TRUE(check_and_download(*plugin).value().is_number_integer());
  const auto events = app.events("updater-download-1");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), Json({{"event", "Started"}, {"data", {{"contentLength", nullptr}}}}));
}

TEST_F(UpdaterPluginTest, ResourceIdsAreReleasedAndNeverMistakenForAnotherKind) {
  offer_signed(key.sign(bytes_of(program), "version:1.2.0"));
  auto plugin = make_plugin();
  Json update;
  const Json package = check_and_download(*plugin, &update).value();
  const auto update_rid = update["rid"].get<std::uint32_t>();
  const auto package_rid = package.get<std::uint32_t>();

  // Each id names one kind: a package id is not an update, nor the other way.
  EXPECT_EQ(app.send(*plugin, "download", {{"onEvent", "c"}, {"rid", package_rid}}).error(),
            "resource id " + std::to_string(package_rid) + " is invalid");
  EXPECT_EQ(app.send(*plugin, "install", {{"updateRid", package_rid}, {"bytesRid", update_rid}}).error(),
            "resource id " + std::to_string(package_rid) + " is invalid");

  // Released as the page does on a new check: the package, then the update.
  EXPECT_EQ(app.close(package_rid).error(), "<resolved>");
  EXPECT_EQ(app.close(update_rid).error(), "<resolved>");
  EXPECT_EQ(app.close(update_rid).error(), "resource id " + std::to_string(update_rid) + " is invalid");
  EXPECT_EQ(app.send(*plugin, "install", {{"updateRid", update_rid}, {"bytesRid", package_rid}}).error(),
            "resource id " + std::to_string(update_rid) + " is invalid");
  EXPECT_EQ(test_support::file_text(executable), "old program");
  EXPECT_EQ(ended, 0);
}

// Install ends the process or says why not; it never leaves the page waiting.
TEST_F(UpdaterPluginTest, InstallThatCannotFinishAnswersAnError) {
  offer_signed(key.sign(bytes_of(program), "version:1.2.0"));
  auto plugin = make_plugin();
  Json update;
  const Json package = check_and_download(*plugin, &update).value();
  const Json args = {{"updateRid", update["rid"]}, {"bytesRid", package}, {"restartAfterInstall", true}};

  fail_start = true;
  EXPECT_EQ(app.send(*plugin, "install", args).error(), "cannot start");
  EXPECT_EQ(ended, 0);

  fs::remove_all(executable.parent_path());
  EXPECT_EQ(app.send(*plugin, "install", args).error(),
            "the update could not be installed: No such file or directory (os error 2)");
  EXPECT_EQ(ended, 0);
}

TEST_F(UpdaterPluginTest, ArgumentsAreCheckedBeforeAnyWork) {
  auto plugin = make_plugin();
  EXPECT_EQ(app.send(*plugin, "check", {{"timeout", "soon"}}).error(),
            "invalid args `timeout` for command `check`: invalid type: string \"soon\", expected u64");
  EXPECT_EQ(app.send(*plugin, "download", {{"rid", 1}}).error(),
            "invalid args `onEvent` for command `download`: command download missing required key onEvent");
  EXPECT_EQ(app.send(*plugin, "download", {{"onEvent", "c"}, {"rid", -1}}).error(),
            "invalid args `rid` for command `download`: invalid type: integer `-1`, expected u32");
  EXPECT_EQ(app.send(*plugin, "install", {{"updateRid", 1}}).error(),
            "invalid args `bytesRid` for command `install`: command install missing required key bytesRid");
  EXPECT_EQ(app.send(*plugin, "uninstall", Json::object()).error(), "Command uninstall not found");
  EXPECT_TRUE(stand_in.requested_paths().empty());
}

}  // namespace
}  // namespace tervalon::updater_testing
