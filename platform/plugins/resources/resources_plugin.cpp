/*
 * Lets the page close a resource by its id. The table is shared with whoever hands out the ids,
 * and closing drops only the table's share, so a resource still in use elsewhere lives on.
 */
#include "platform/plugins/common/plugin_call.hpp"
#include "platform/plugins/plugins.hpp"
#include "platform/shell/resource_table.hpp"

namespace tervalon::plugins {
namespace {

class ResourcesPlugin final : public shell::Plugin {
 public:
  explicit ResourcesPlugin(std::shared_ptr<shell::ResourceTable> table) : table_(std::move(table)) {}
  std::string_view name() const override { return "resources"; }

  bool handle(std::string_view command, shell::Invocation& call) override {
    if (command != "close") return false;
    name_call(call, command);
    auto rid = shell::resource_id_argument(call, "rid");
    // Each branch answers the call once: a bad argument, a closed resource, or an id the table
    // does not hold, such as one closed before.
    if (!rid) {
      call.reply.reject(rid.error());
    } else if (table_->close(rid.value())) {
      call.reply.resolve(nullptr);
    } else {
      call.reply.reject(shell::invalid_resource_id(rid.value()));
    }
    return true;
  }

 private:
  std::shared_ptr<shell::ResourceTable> table_;
};

}  // namespace

shell::PluginPtr make_resources_plugin(std::shared_ptr<shell::ResourceTable> table) {
  return std::make_unique<ResourcesPlugin>(std::move(table));
}

// This table belongs to the plugin alone; code that hands out ids must use the overload above to
// share one.
shell::PluginPtr make_resources_plugin() { return make_resources_plugin(std::make_shared<shell::ResourceTable>()); }

}  // namespace tervalon::plugins
