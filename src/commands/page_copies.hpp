#pragma once
// The copies that imports made for the page, until the page goes. A page that
// goes (its process ended, a reload) takes its imports with it: a copy that no
// record names by then will never be committed, so it is removed at once
// instead of at the next start. A copy finished after its page went is
// removed as soon as it is done.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tervalon {

class PageCopies {
 public:
  // The page that calls come from now; it changes each time a page goes.
  std::uint64_t page() const;

  // Store calls under way: a page's last commits may still be on their way
  // when it goes, and decide which copies are named.
  std::uint64_t store_call_started();
  void store_call_ended(std::uint64_t ticket);

  // `file_name` (in `books`) was copied for `page`. False when that page has
  // gone meanwhile: the caller removes the copy.
  bool copied(std::uint64_t page, std::string file_name);

  struct GonePage {
    std::vector<std::string> copies;  // made for it
    std::uint64_t store_calls = 0;    // the store calls it started have tickets below this
  };
  // The page went: gives what it leaves and starts the next page.
  GonePage page_gone();

  // Waits until every store call with a ticket below `before` has ended, at
  // most `limit`; false when the limit passed first.
  bool wait_for_store_calls(std::uint64_t before, std::chrono::milliseconds limit);

 private:
  mutable std::mutex mutex_;
  std::condition_variable store_calls_ended_;
  std::uint64_t page_ = 0;
  std::uint64_t next_ticket_ = 0;
  std::set<std::uint64_t> store_calls_;
  std::vector<std::string> copies_;
};

// Removes from `app_data`/books each of `names` that no record of the library
// names. Nothing when the library cannot be read. Gives the names removed.
std::vector<std::string> remove_unnamed_copies(const std::filesystem::path& app_data,
                                               const std::vector<std::string>& names);

}  // namespace tervalon
