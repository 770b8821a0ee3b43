#include "platform/shell/resource_table.hpp"

#include <limits>

namespace tervalon::shell {

ResourceId ResourceTable::add(std::shared_ptr<void> resource) {
  std::lock_guard lock(mutex_);
  ResourceId id = next_++;
  resources_.emplace(id, std::move(resource));
  return id;
}

std::shared_ptr<void> ResourceTable::get(ResourceId id) const {
  std::lock_guard lock(mutex_);
  auto found = resources_.find(id);
  return found == resources_.end() ? nullptr : found->second;
}

bool ResourceTable::close(ResourceId id) {
  std::shared_ptr<void> released;  // released outside the lock
  std::lock_guard lock(mutex_);
  auto found = resources_.find(id);
  if (found == resources_.end()) return false;
  released = std::move(found->second);
  resources_.erase(found);
  return true;
}

Result<ResourceId> resource_id_argument(const Invocation& call, std::string_view key) {
  auto value = extract_value(call, key);
  if (!value) return fail(value.error());
  const Json& id = value.value();
  if (!id.is_number_integer() || id.get<std::int64_t>() < 0 ||
      id.get<std::int64_t>() > std::numeric_limits<ResourceId>::max()) {
    return fail(argument_error(call, key, type_mismatch(id, "u32")));
  }
  return id.get<ResourceId>();
}

std::string invalid_resource_id(ResourceId id) { return "resource id " + std::to_string(id) + " is invalid"; }

}  // namespace tervalon::shell
