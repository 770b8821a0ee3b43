#include <limits>

#include "platform/plugins/plugins.hpp"
#include "platform/plugins/resources/resource_table.hpp"

namespace tervalon::plugins {
namespace {

class ResourcesPlugin final : public shell::Plugin {
 public:
  explicit ResourcesPlugin(std::shared_ptr<ResourceTable> table) : table_(std::move(table)) {}
  std::string_view name() const override { return "resources"; }

  bool handle(std::string_view command, shell::Invocation& call) override {
    if (command != "close") return false;
    call.command = "close";
    auto rid = shell::extract_value(call, "rid");
    if (!rid) {
      call.reply.reject(rid.error());
      return true;
    }
    const shell::Json& value = rid.value();
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
        value.get<std::int64_t>() > std::numeric_limits<ResourceId>::max()) {
      call.reply.reject(shell::argument_error(call, "rid", shell::type_mismatch(value, "u32")));
      return true;
    }
    const auto id = value.get<ResourceId>();
    if (table_->close(id)) {
      call.reply.resolve(nullptr);
    } else {
      call.reply.reject("resource id " + std::to_string(id) + " is invalid");
    }
    return true;
  }

 private:
  std::shared_ptr<ResourceTable> table_;
};

}  // namespace

shell::PluginPtr make_resources_plugin(std::shared_ptr<ResourceTable> table) {
  return std::make_unique<ResourcesPlugin>(std::move(table));
}

shell::PluginPtr make_resources_plugin() { return make_resources_plugin(std::make_shared<ResourceTable>()); }

}  // namespace tervalon::plugins
