#include "platform/shell/page_restarts.hpp"

namespace tervalon::shell {

PageRestarts::Decision PageRestarts::on_process_end(Clock::time_point now) {
  while (!restarts_.empty() && now - restarts_.front() >= kRestartWindow) restarts_.pop_front();
  if (restarts_.size() >= static_cast<std::size_t>(kMaxRestarts)) return {};
  // The first restart is at once; a page that keeps losing its process gets
  // the system a moment to settle (memory to be given back) before the next.
  const auto delay = std::chrono::milliseconds(restarts_.empty() ? 0 : 1000 << (restarts_.size() - 1));
  restarts_.push_back(now);
  return {true, delay};
}

}  // namespace tervalon::shell
