/*
 * Keeps shared resources under numeric ids, with one mutex guarding both the map and the counter,
 * so threads may add, fetch and close at once.
 */
#include "platform/plugins/resources/resource_table.hpp"

namespace tervalon::plugins {

ResourceId ResourceTable::add(std::shared_ptr<void> resource) {
  std::lock_guard lock(mutex_);
  ResourceId id = next_++;
  resources_.emplace(id, std::move(resource));
  return id;
}

// The caller gets its own share, so a resource in use outlives a `close` from another thread.
std::shared_ptr<void> ResourceTable::get(ResourceId id) const {
  std::lock_guard lock(mutex_);
  auto found = resources_.find(id);
  return found == resources_.end() ? nullptr : found->second;
}

bool ResourceTable::close(ResourceId id) {
  // Declared before the lock, so it is destroyed after it: a resource's destructor runs with the
  // mutex free.
  std::shared_ptr<void> released;  // released outside the lock
  std::lock_guard lock(mutex_);
  auto found = resources_.find(id);
  if (found == resources_.end()) return false;
  released = std::move(found->second);
  resources_.erase(found);
  return true;
}

}  // namespace tervalon::plugins
