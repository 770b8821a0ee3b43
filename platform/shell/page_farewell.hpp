#pragma once
// A window closed on purpose lets its page hear it first: WebKit gives the
// page no `pagehide` when its view goes, and work the page has under way
// (an import) would be told at the next start as stopped by a crash, and
// saves it still writes would be lost. The page hears a word on the host's
// event channel and may answer with a promise of those saves; the close
// waits for the answer within a bound only, so a page that is busy, hung or
// gone never holds the window up.
#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include <webkit2/webkit2.h>

namespace tervalon::shell {

// The page listens on it (ui/host/leftOnPurpose.ts, whose test holds the two alike).
inline constexpr std::string_view kWindowClosingChannel = "window://closing";

class PageFarewell {
 public:
  PageFarewell() = default;
  PageFarewell(const PageFarewell&) = delete;
  PageFarewell& operator=(const PageFarewell&) = delete;
  // A word still awaited is let go: its `close` is never called.
  ~PageFarewell();

  // Tells the page of `view` that its window is closing, then calls `close`
  // once: when the page has heard it and settled what it answered (or cannot:
  // no page, a process gone), or when `bound` has passed, whichever comes first.
  void begin(WebKitWebView* view, std::chrono::milliseconds bound, std::function<void()> close);
  // A word was sent and `close` has not been called yet.
  bool under_way() const;

 private:
  struct Waiting;
  std::shared_ptr<Waiting> waiting_;
};

}  // namespace tervalon::shell
