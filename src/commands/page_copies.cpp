#include "src/commands/page_copies.hpp"

#include <unistd.h>

#include <utility>

#include "native-storage/record_search.hpp"
#include "native-storage/storage_request.hpp"

namespace tervalon {

std::uint64_t PageCopies::page() const {
  std::lock_guard lock(mutex_);
  return page_;
}

std::uint64_t PageCopies::store_call_started() {
  std::lock_guard lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  store_calls_.insert(ticket);
  return ticket;
}

void PageCopies::store_call_ended(std::uint64_t ticket) {
  {
    std::lock_guard lock(mutex_);
    store_calls_.erase(ticket);
  }
  store_calls_ended_.notify_all();
}

bool PageCopies::copied(std::uint64_t page, std::string file_name) {
  std::lock_guard lock(mutex_);
  if (page != page_) return false;
  copies_.push_back(std::move(file_name));
  return true;
}

PageCopies::GonePage PageCopies::page_gone() {
  std::lock_guard lock(mutex_);
  ++page_;
  return {std::exchange(copies_, {}), next_ticket_};
}

bool PageCopies::wait_for_store_calls(std::uint64_t before, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return store_calls_ended_.wait_for(lock, limit,
                                     [&] { return store_calls_.empty() || *store_calls_.begin() >= before; });
}

std::vector<std::string> remove_unnamed_copies(const std::filesystem::path& app_data,
                                               const std::vector<std::string>& names) {
  std::vector<std::string> removed;
  if (names.empty()) return removed;
  std::set<std::string> named;
  const auto database = app_data / storage::kDatabaseFileName;
  if (std::filesystem::exists(database)) {
    auto found = storage::texts_in_records(database.string(), names);
    if (!found) return removed;
    named = std::move(found.value());
  }
  for (const auto& name : names) {
    if (named.contains(name)) continue;
    if (::unlink((app_data / "books" / name).c_str()) == 0) removed.push_back(name);
  }
  return removed;
}

}  // namespace tervalon
