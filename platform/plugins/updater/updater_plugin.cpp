/*
 * Serves the page's check, download and install commands. The plugin reads the arguments, then
 * hands the slow work to a blocking job that answers through the call's reply. The jobs share one
 * Updater, which keeps offers and verified packages under resource ids, so the three commands are
 * linked by ids: check issues one for the offer, download takes it and issues one for the package,
 * and install needs both. Commands are rejected until initialise has supplied the resource table.
 */
#include "platform/plugins/updater/updater_plugin.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>

#include "platform/plugins/common/optional_arguments.hpp"
#include "platform/plugins/common/plugin_call.hpp"
#include "platform/shell/resource_table.hpp"
#include "platform/plugins/updater/executable_swap.hpp"
#include "platform/plugins/updater/https_fetch.hpp"
#include "platform/plugins/updater/issued_resources.hpp"
#include "platform/plugins/updater/minisign.hpp"
#include "platform/plugins/updater/update_offer.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/app_handle.hpp"

namespace tervalon::plugins {

using updater::UpdateOffer;

// Missing members and members of the wrong type are skipped, not reported, and leave the default
// in place. So a requireSignedVersion written as text keeps the version check switched on.
UpdaterSettings UpdaterSettings::from_json(const shell::Json& settings) {
  UpdaterSettings out;
  if (!settings.is_object()) return out;
  if (auto endpoints = settings.find("endpoints"); endpoints != settings.end() && endpoints->is_array()) {
    for (const auto& endpoint : *endpoints) {
      if (endpoint.is_string()) out.endpoints.push_back(endpoint.get<std::string>());
    }
  }
  if (auto pubkey = settings.find("pubkey"); pubkey != settings.end() && pubkey->is_string()) {
    out.pubkey = pubkey->get<std::string>();
  }
  if (auto required = settings.find("requireSignedVersion"); required != settings.end() && required->is_boolean()) {
    out.require_signed_version = required->get<bool>();
  }
  return out;
}

// Chosen when the program is compiled, so it names what the binary was built for and not the
// machine it runs on: a 32-bit x86 build asks for "i686" on a 64-bit processor too.
std::string_view build_architecture() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#else
  return "unknown";
#endif
}

namespace {

// An update the endpoint offered; the page holds it by resource id.
struct OfferedUpdate {
  // Kept on this side so that a download takes its url and signature from the checked answer; the
  // page passes just the id.
  UpdateOffer offer;
};

// A package that was downloaded and verified for one offered update.
struct DownloadedPackage {
  // install compares this pointer with the update the page names. Sharing ownership also keeps the
  // offer alive after the page has released its id.
  std::shared_ptr<const OfferedUpdate> update;
  std::vector<std::uint8_t> program;
};

// An optional time-out in milliseconds; left out, there is none.
Result<std::chrono::milliseconds> timeout_argument(const shell::Invocation& call) {
  std::optional<std::int64_t> timeout;
  auto read = OptionalArguments(call).read("timeout", std::numeric_limits<std::int64_t>::max(), "u64", timeout);
  if (!read) return fail(read.error());
  // A missing time-out becomes zero, so zero is the value that stands for no limit.
  return std::chrono::milliseconds(timeout.value_or(0));
}

// One instance serves several blocking jobs at once. Its methods leave the settings and the
// environment unchanged, and the two resource lists do their own locking.
class Updater {
 public:
  Updater(UpdaterSettings settings, UpdaterEnvironment environment, std::shared_ptr<shell::ResourceTable> table)
      : settings_(std::move(settings)), environment_(std::move(environment)), updates_(table), packages_(table) {}

  // Tries the endpoints in order. A url that is not https, a failed fetch or a status outside 200
  // to 299 moves on to the next one; the first usable status settles the result.
  Result<std::optional<UpdateOffer>> check(std::chrono::milliseconds timeout) const {
    auto current = updater::SemanticVersion::parse(environment_.current_version);
    if (!current) return fail("the running version is not a version: " + environment_.current_version);
    if (settings_.endpoints.empty()) return fail("no update endpoint is configured");

    std::string last_error;
    for (const auto& pattern : settings_.endpoints) {
      const auto url = updater::endpoint_url(pattern, environment_.arch, current->text());
      // Tested on the filled-in address, so the pattern and the inserted values are judged
      // together.
      if (!updater::is_https_url(url)) {
        last_error = "the update endpoint must use https: " + url;
        continue;
      }
      updater::FetchOptions options;
      // Each endpoint gets the full time-out again, so the whole check may last longer than the
      // page's figure.
      options.timeout = timeout;
      options.accept = "application/json";
      options.ca_file = environment_.trusted_ca_file;
      auto answer = updater::https_get(url, options);
      if (!answer) {
        last_error = answer.error();
        continue;
      }
      // 204 is the endpoint's way to say there is no update; it ends the check as a success and
      // the remaining endpoints are not asked.
      if (answer.value().status == 204) return std::optional<UpdateOffer>();
      if (answer.value().status < 200 || answer.value().status >= 300) {
        last_error = "the update endpoint answered with status " + std::to_string(answer.value().status);
        continue;
      }
      const auto& body = answer.value().body;
      // The false turns exceptions off: broken JSON comes back as a discarded value and is
      // reported as an ordinary error. Such an answer ends the check without trying another
      // endpoint.
      auto json = shell::Json::parse(body.begin(), body.end(), nullptr, false);
      if (json.is_discarded()) return fail("the updater response is not valid JSON");
      // The key joins the system and the architecture, for example "linux-x86_64".
      return updater::read_update_answer(json, *current, "linux-" + environment_.arch);
    }
    // Reached when no endpoint gave a usable status. The list is not empty, so a message has been
    // set; it is that of the last endpoint tried.
    return fail(last_error);
  }

  // Each call registers a new resource, so checking twice gives the page two ids even for the same
  // version.
  shell::Json offer_answer(const UpdateOffer& offer) {
    const shell::ResourceId rid = updates_.add(std::make_shared<OfferedUpdate>(OfferedUpdate{offer}));
    return {{"rid", rid},
            {"currentVersion", offer.current_version},
            {"version", offer.version},
            {"date", offer.date},
            {"body", offer.notes},
            {"rawJson", offer.raw}};
  }

  std::shared_ptr<OfferedUpdate> update(shell::ResourceId id) const { return updates_.find(id); }
  std::shared_ptr<DownloadedPackage> package(shell::ResourceId id) const { return packages_.find(id); }

  using EventSink = std::function<void(const shell::Json&)>;

  // Runs inside a blocking job and returns an id only for a package whose signature, and if
  // required its signed version, has been accepted. On an error nothing is added to the packages.
  Result<shell::ResourceId> download(std::shared_ptr<const OfferedUpdate> update, std::chrono::milliseconds timeout,
                              const EventSink& emit) {
    const UpdateOffer& offer = update->offer;
    // The key and the signature are read before any byte is fetched.
    if (settings_.pubkey.empty()) return fail("no update public key is configured");
    auto key = updater::read_public_key(settings_.pubkey);
    if (!key) return fail(key.error());
    auto signature = updater::read_signature(offer.signature);
    if (!signature) return fail(signature.error());

    updater::FetchOptions options;
    options.timeout = timeout;
    options.ca_file = environment_.trusted_ca_file;
    // The callbacks hold emit by reference, which works because the options do not outlive this
    // call. The length is null for the page when the server did not give one.
    options.on_start = [&](std::optional<std::uint64_t> length) {
      emit({{"event", "Started"},
            {"data", {{"contentLength", length ? shell::Json(*length) : shell::Json(nullptr)}}}});
    };
    options.on_chunk = [&](std::size_t length) { emit({{"event", "Progress"}, {"data", {{"chunkLength", length}}}}); };
    auto fetched = updater::https_get(offer.url, options);
    if (!fetched) return fail("the update package could not be downloaded: " + fetched.error());
    if (fetched.value().status < 200 || fetched.value().status >= 300) {
      return fail("the update package could not be downloaded: the server answered with status " +
                  std::to_string(fetched.value().status));
    }
    // Sent before the signature is checked: it tells the page that the transfer is over, not that
    // the package was accepted. That comes with the reply.
    emit({{"event", "Finished"}});

    auto& program = fetched.value().body;
    // The check covers the very buffer that is stored below and later installed, so it must come
    // before the move.
    if (auto verified = updater::verify_signature(key.value(), signature.value(), program); !verified) {
      return fail(verified.error());
    }
    // The version is read only now that the global signature vouches for the comment.
    if (settings_.require_signed_version) {
      const auto signed_version = updater::signed_version(signature.value().trusted_comment);
      if (!signed_version) return fail("the update signature does not name the version it was signed for");
      // Compares text, not precedence: "1.2.0" and "1.2.0+7" rank as equal but do not match here.
      // Without this test a validly signed older package could be offered under a newer number.
      if (*signed_version != offer.version) {
        return fail("the update signature names version " + *signed_version + ", not the offered version " +
                    offer.version);
      }
    }
    return packages_.add(std::make_shared<DownloadedPackage>(DownloadedPackage{std::move(update), std::move(program)}));
  }

  // Returns only when the process goes on: after an error, or when the
  // environment's end of the process returns (tests).
  Result<void> install(const DownloadedPackage& package, bool restart) {
    // The path is looked up first, so a failure here returns before anything has been replaced.
    auto executable = environment_.executable();
    if (!executable) return fail(executable.error());
    const auto arguments = environment_.arguments();
    if (auto replaced = updater::replace_executable(executable.value(), package.program); !replaced) return replaced;
    if (restart) {
      // The file has already been replaced at this point. If the start fails, the old program
      // keeps running, with the new one on disk, and the page gets the error.
      if (auto started = environment_.start(executable.value(), arguments); !started) return started;
    }
    // The process ends with or without a restart; without one, the new program runs the next time
    // it is started.
    environment_.end_process();
    return {};
  }

 private:
  UpdaterSettings settings_;
  UpdaterEnvironment environment_;
  updater::IssuedResources<OfferedUpdate> updates_;
  updater::IssuedResources<DownloadedPackage> packages_;
};

class UpdaterPlugin final : public shell::Plugin {
 public:
  UpdaterPlugin(UpdaterSettings settings, UpdaterEnvironment environment)
      : settings_(std::move(settings)), environment_(std::move(environment)) {}

  std::string_view name() const override { return "updater"; }

  Result<void> initialise(shell::AppHandle& app) override {
    auto table = app.resource_table();
    if (!table) return fail("the shell keeps no resource table");
    // Built here because the resource table comes from the app. Initialising again would make a
    // new Updater whose lists do not know the ids issued before.
    updater_ = std::make_shared<Updater>(settings_, environment_, std::move(table));
    return {};
  }

  // False means the command is not one of this plugin's. True means it was taken on; the reply may
  // still come later, from a job.
  bool handle(std::string_view command, shell::Invocation& call) override {
    if (command != "check" && command != "download" && command != "install") return false;
    name_call(call, command);
    if (!updater_) {
      call.reply.reject("the updater is not initialised");
      return true;
    }
    if (command == "check") check(call);
    if (command == "download") download(call);
    if (command == "install") install(call);
    return true;
  }

 private:
  void check(shell::Invocation& call) {
    auto timeout = timeout_argument(call);
    if (!timeout) return call.reply.reject(timeout.error());
    // The job takes copies and not the call itself, since it may run after handle has returned.
    // Its shared pointer keeps the Updater alive until it is done.
    call.app->runtime().spawn_blocking([updater = updater_, reply = call.reply, timeout = timeout.value()] {
      auto offer = updater->check(timeout);
      if (!offer) return reply.reject(offer.error());
      // No update is a normal outcome, so the page receives null and not an error.
      if (!offer.value()) return reply.resolve(nullptr);
      reply.resolve(updater->offer_answer(*offer.value()));
    });
  }

  void download(shell::Invocation& call) {
    auto channel = shell::extract_string(call, "onEvent");
    if (!channel) return call.reply.reject(channel.error());
    auto rid = shell::resource_id_argument(call, "rid");
    if (!rid) return call.reply.reject(rid.error());
    auto timeout = timeout_argument(call);
    if (!timeout) return call.reply.reject(timeout.error());
    // Looked up before the job starts: an unknown id is rejected at once, and the shared pointer
    // keeps the offer alive if the page releases it during the download.
    auto update = updater_->update(rid.value());
    if (!update) return call.reply.reject(shell::invalid_resource_id(rid.value()));

    shell::AppHandle* app = call.app;
    // The app goes in as a plain pointer, so it must outlive the job, which emits its progress
    // events through it.
    app->runtime().spawn_blocking([updater = updater_, reply = call.reply, app, update = std::move(update),
                                   channel = std::move(channel.value()), timeout = timeout.value()] {
      auto downloaded = updater->download(update, timeout, [&](const shell::Json& event) { app->emit(channel, event); });
      if (!downloaded) return reply.reject(downloaded.error());
      reply.resolve(downloaded.value());
    });
  }

  void install(shell::Invocation& call) {
    auto update_rid = shell::resource_id_argument(call, "updateRid");
    if (!update_rid) return call.reply.reject(update_rid.error());
    auto bytes_rid = shell::resource_id_argument(call, "bytesRid");
    if (!bytes_rid) return call.reply.reject(bytes_rid.error());
    // Starts as true, so a page that leaves the argument out gets the restart.
    bool restart = true;
    if (auto read = OptionalArguments(call).read("restartAfterInstall", restart); !read) {
      return call.reply.reject(read.error());
    }
    auto update = updater_->update(update_rid.value());
    if (!update) return call.reply.reject(shell::invalid_resource_id(update_rid.value()));
    auto package = updater_->package(bytes_rid.value());
    if (!package) return call.reply.reject(shell::invalid_resource_id(bytes_rid.value()));
    // Compares identity, not version: if two checks offered the same version, a package downloaded
    // for the first offer is refused with the id of the second.
    if (package->update != update) return call.reply.reject("the downloaded package belongs to another update");

    call.app->runtime().spawn_blocking([updater = updater_, reply = call.reply, package = std::move(package), restart] {
      // Either the process ends inside install, or the page hears why it did not.
      auto installed = updater->install(*package, restart);
      if (!installed) return reply.reject(installed.error());
      reply.resolve(nullptr);
    });
  }

  UpdaterSettings settings_;
  UpdaterEnvironment environment_;
  std::shared_ptr<Updater> updater_;
};

// Fills in just what the caller left empty, so a test can replace one part and keep the rest.
UpdaterEnvironment with_process_defaults(UpdaterEnvironment environment) {
  if (environment.arch.empty()) environment.arch = std::string(build_architecture());
  if (!environment.executable) environment.executable = updater::running_executable;
  if (!environment.arguments) environment.arguments = updater::running_arguments;
  if (!environment.start) environment.start = updater::start_executable;
  if (!environment.end_process) {
    // _exit skips exit handlers and static destructors and does not flush C streams, hence the
    // fflush before it.
    environment.end_process = [] {
      // The new program is running; this one leaves at once, as the window's close would.
      std::fflush(nullptr);
      ::_exit(0);
    };
  }
  return environment;
}

}  // namespace

shell::PluginPtr make_updater_plugin(UpdaterSettings settings, UpdaterEnvironment environment) {
  // The defaults go in before the plugin is built, because Updater calls the environment's
  // functions without testing whether they are set.
  return std::make_unique<UpdaterPlugin>(std::move(settings), with_process_defaults(std::move(environment)));
}

}  // namespace tervalon::plugins
