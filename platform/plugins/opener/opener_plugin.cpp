/*
 * Lets the page open a URL in the reader's browser, provided the list allows it. `handle` names
 * the call, runs `open_url` and answers before it returns. `open_url` reads the arguments, checks
 * them against the list and only then calls the launcher, so a refused URL never reaches it.
 */
#include <gio/gio.h>

#include <memory>

#include "platform/plugins/common/optional_arguments.hpp"
#include "platform/plugins/common/plugin_call.hpp"
#include "platform/plugins/opener/url_list.hpp"
#include "platform/plugins/plugins.hpp"

namespace tervalon::plugins {
namespace {

class OpenerPlugin final : public shell::Plugin {
 public:
  OpenerPlugin(UrlList list, UrlLauncher launch) : list_(std::move(list)), launch_(std::move(launch)) {}
  std::string_view name() const override { return "opener"; }

  bool handle(std::string_view command, shell::Invocation& call) override {
    if (command != "open_url") return false;
    name_call(call, command);
    auto outcome = open_url(call);
    if (outcome) {
      call.reply.resolve(nullptr);
    } else {
      call.reply.reject(outcome.error());
    }
    return true;
  }

 private:
  Result<void> open_url(const shell::Invocation& call) {
    auto url = shell::extract_string(call, "url");
    if (!url) return fail(url.error());
    std::optional<std::string> with;
    if (auto read = OptionalArguments(call).read("with", with); !read) return read;
    // Both values count: a call that names an application needs an entry for that same
    // application, even where a plain entry matches the URL.
    if (auto allowed = check_url(list_, url.value(), with); !allowed) return allowed;
    // Asking for one named application is an Apple host's feature; here the
    // default handler opens every allowed URL.
    return launch_(url.value());
  }

  UrlList list_;
  UrlLauncher launch_;
};

}  // namespace

Result<void> open_in_default_browser(const std::string& url) {
  GError* raw_error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error)) return {};
  // GIO passes ownership of the error to the caller; it is freed after its message has been
  // copied.
  std::unique_ptr<GError, decltype(&g_error_free)> error(raw_error, g_error_free);
  return fail(error ? std::string(error->message) : std::string("could not open url ") + url);
}

shell::PluginPtr make_opener_plugin(UrlList list, UrlLauncher launch) {
  // An empty launcher is replaced here, so `open_url` can call `launch_` without a test.
  return std::make_unique<OpenerPlugin>(std::move(list),
                                        launch ? std::move(launch) : UrlLauncher(open_in_default_browser));
}

}  // namespace tervalon::plugins
