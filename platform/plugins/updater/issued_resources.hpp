#pragma once
// The updater's own view of the shell's resource table: which ids it handed
// out and of what kind. A page can send any number as a resource id; only an
// id that this kind of resource was issued under, and that the table still
// holds, finds it.
#include <map>
#include <memory>
#include <mutex>

#include "platform/shell/resource_table.hpp"

namespace tervalon::plugins::updater {

template <class T>
class IssuedResources {
 public:
  explicit IssuedResources(std::shared_ptr<shell::ResourceTable> table) : table_(std::move(table)) {}

  shell::ResourceId add(std::shared_ptr<T> resource) {
    const shell::ResourceId id = table_->add(resource);
    std::lock_guard lock(mutex_);
    std::erase_if(issued_, [](const auto& entry) { return entry.second.expired(); });
    issued_[id] = resource;
    return id;
  }

  // Null when the id was not issued for this kind, or was released.
  std::shared_ptr<T> find(shell::ResourceId id) const {
    std::shared_ptr<T> resource;
    {
      std::lock_guard lock(mutex_);
      auto found = issued_.find(id);
      if (found == issued_.end()) return nullptr;
      resource = found->second.lock();
    }
    if (!resource || table_->get(id).get() != static_cast<void*>(resource.get())) return nullptr;
    return resource;
  }

 private:
  std::shared_ptr<shell::ResourceTable> table_;
  mutable std::mutex mutex_;
  std::map<shell::ResourceId, std::weak_ptr<T>> issued_;
};

}  // namespace tervalon::plugins::updater
