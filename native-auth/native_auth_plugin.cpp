#include "native-auth/native_auth_plugin.hpp"

#include <memory>
#include <utility>

#include "native-auth/command_frame.hpp"

namespace tervalon::native_auth {
namespace {

// Keeps nothing of its own between calls; the services are shared with the
// tasks, which may outlive the plugin while the runtime drains.
class NativeAuthPlugin final : public shell::Plugin {
 public:
  explicit NativeAuthPlugin(DesktopSignIn desktop_sign_in)
      : services_(std::make_shared<const NativeAuthServices>(NativeAuthServices{std::move(desktop_sign_in)})) {}

  std::string_view name() const override { return "native-auth"; }

  bool handle(std::string_view command, shell::Invocation& call) override {
    return dispatch_native_auth_command(command, call, services_);
  }

 private:
  std::shared_ptr<const NativeAuthServices> services_;
};

}  // namespace

shell::PluginPtr make_native_auth_plugin(DesktopSignIn desktop_sign_in) {
  return std::make_unique<NativeAuthPlugin>(std::move(desktop_sign_in));
}

}  // namespace tervalon::native_auth
