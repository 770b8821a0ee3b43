#pragma once
// Files the page writes where the reader chose, put in place whole. The bytes
// go to a hidden file of the host's own naming beside the chosen place, in
// the same folder so that one rename puts them in place; a write that fails,
// is dropped or never ends leaves whatever the place held before as it was,
// and nothing under a name the reader sees.
//
// Each write under way is also named in a ledger of the application's data
// folder, an entry per write that its host holds locked while it lives: a host
// that is killed or closed mid-write lets go of its lock, and the next host
// finds the entry, removes the file beside and keeps the place to tell the page.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace tervalon::plugins {

// How the host names its files beside a place: hidden, and never a package.
inline constexpr std::string_view kBesideSuffix = ".partial";

class BesideWrites {
 public:
  // `ledger`: a folder of the application's own, made when first needed.
  explicit BesideWrites(std::filesystem::path ledger);
  ~BesideWrites();
  BesideWrites(const BesideWrites&) = delete;
  BesideWrites& operator=(const BesideWrites&) = delete;

  // Takes away what the writes of hosts no longer running left beside their
  // places, and keeps those places for `take_unfinished`. A write that a
  // running host holds is left alone.
  void sweep();

  // Starts a write for `place` (resolved and allowed) with `bytes`; gives its id.
  Result<std::uint64_t> begin(const std::filesystem::path& place, std::span<const std::uint8_t> bytes);
  // Adds `bytes` to the write `id`, which must be the one started for `place`.
  Result<void> append(std::uint64_t id, const std::filesystem::path& place, std::span<const std::uint8_t> bytes);
  // Puts the written file in place of whatever `place` held: on the disk
  // first, then renamed over the place, then the folder's entry on the disk.
  Result<void> commit(std::uint64_t id, const std::filesystem::path& place);
  // Ends the write `id` with nothing put in place.
  Result<void> discard(std::uint64_t id, const std::filesystem::path& place);
  // Ends every write under way (their page went) and keeps their places for `take_unfinished`.
  void drop_all();
  // The places whose writes ended unfinished since the last call, once each.
  std::vector<std::string> take_unfinished();

 private:
  struct Write;
  Result<std::shared_ptr<Write>> find(std::uint64_t id, const std::filesystem::path& place);
  std::shared_ptr<Write> take(std::uint64_t id);

  std::filesystem::path ledger_;
  std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, std::shared_ptr<Write>> writes_;
  std::vector<std::string> unfinished_;
};

// Whether `beside` has a name that a write for `place` gives its file: in the
// same folder, hidden, the place's name, a random part and `kBesideSuffix`.
bool is_beside_name(const std::filesystem::path& place, const std::filesystem::path& beside);

}  // namespace tervalon::plugins
