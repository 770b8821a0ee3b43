#pragma once
// Host objects that the page holds by number (an offered update, a downloaded
// package): the plugin that makes one adds it here, and the page lets it go
// with `plugin:resources|close`.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "platform/shell/invocation.hpp"

namespace tervalon::shell {

using ResourceId = std::uint32_t;

class ResourceTable {
 public:
  ResourceId add(std::shared_ptr<void> resource);
  // The resource, or nullptr when the id names none.
  std::shared_ptr<void> get(ResourceId id) const;
  template <class T>
  std::shared_ptr<T> get_as(ResourceId id) const {
    return std::static_pointer_cast<T>(get(id));
  }
  // Drops the table's hold on the resource; false when the id names none.
  bool close(ResourceId id);

 private:
  mutable std::mutex mutex_;
  ResourceId next_ = 1;
  std::map<ResourceId, std::shared_ptr<void>> resources_;
};

// The resource id under argument `key` of a call (a u32), or the argument error.
Result<ResourceId> resource_id_argument(const Invocation& call, std::string_view key);

// The refusal of an id that names no resource of the kind the call wants.
std::string invalid_resource_id(ResourceId id);

}  // namespace tervalon::shell
