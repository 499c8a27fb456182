#pragma once
// The element under a still pointer, kept from one poll to the next. An unchanged poll
// then costs a pointer query and one extents read instead of the walk down from the frame.
//
// A kept answer is dropped, and the next poll searches in full, when
//   - the pointer is anywhere else, or over another top-level window than before;
//   - any top-level window was mapped, unmapped, moved, resized, restacked, reparented
//     or destroyed since the answer was found (X structure events on the root window);
//   - the element's extents cannot be read (its application closed or hangs), differ
//     from those it had when found (its window moved, its page scrolled) or no longer
//     hold the pointer;
//   - the answer is older than kMaxAge: what no rule above sees (content replaced in
//     place at the same extents) shows within that time;
//   - the desktop's connections fail: a lost accessibility bus or X display stops the
//     pointer query before any kept answer is looked at, and the cache is cleared;
//   - a reconnect of the accessibility bus drops everything (this cache, the kept frame,
//     the windows, processes and toolkits known by bus name): the new bus hands the old
//     unique names out again. An element of the old bus is never the same as a new one.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/desktop_automation.h"
#include "platform/linux/screen_rect.h"

namespace rec {

// What a poll sees before it asks any application: the pointer and the top-level window
// (the root window's child) under it.
struct PointerSighting {
  int x = 0, y = 0;
  unsigned long rootChild = 0;
  friend bool operator==(const PointerSighting&, const PointerSighting&) = default;
};

enum class CacheVerdict {
  reuse,          // the kept answer stands
  empty,          // nothing kept
  pointerMoved,   // another place or another top-level window
  windowsChanged, // an X structure event since it was found
  tooOld,         // older than kMaxAge
  extentsFailed,  // its extents could not be read
  extentsChanged, // its extents differ or no longer hold the pointer
};

class PointerCache {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kMaxAge{1000};

  // Keeps the answer of a full search, with the element's extents read then.
  void keep(const PointerSighting& at, AutomationElement element, const ScreenRect& extents,
            Clock::time_point now);
  void clear() { kept_.reset(); }
  // The accessibility bus connection now (LinuxRuntime::connection): a new one drops the
  // kept answer, which came through a bus that has gone.
  void busConnection(std::uint64_t connection) {
    if (connection != connection_) kept_.reset();
    connection_ = connection;
  }
  // An X structure event on a top-level window.
  void windowsChanged() {
    if (kept_) kept_->stale = true;
  }

  // Whether the kept answer may be confirmed at all: checked before the extents read.
  [[nodiscard]] CacheVerdict precheck(const PointerSighting& now, Clock::time_point t) const;
  // The verdict once the kept element's extents were read now (nullopt: the read failed).
  [[nodiscard]] CacheVerdict confirm(const std::optional<ScreenRect>& extents) const;

  [[nodiscard]] const AutomationElement& element() const { return kept_->element; }

 private:
  struct Kept {
    PointerSighting at;
    AutomationElement element;
    ScreenRect extents;
    Clock::time_point found;
    bool stale = false;
  };
  std::optional<Kept> kept_;
  std::uint64_t connection_ = 0;
};

// The frame a full search found for a top-level window, kept for the next full search
// over the same window (the pointer moved within it, or onto a new element there).
// Reused only while no top-level window changed since (no X structure event), the window
// is where and as large as it was, no popup is involved, the frame was the only one that
// held the point, it holds the pointer now, and it is no older than kMaxAge; a lost
// accessibility bus or a reconnect of it drops it.
struct WindowPlace {
  unsigned long window = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool popup = false;
  friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

struct KeptFrame {
  WindowPlace place;
  ScreenRect rect;                  // the frame's, on the screen
  std::size_t candidates = 0;       // frames that held the point when it was found
  std::uint64_t windowsSeen = 0;    // structure events counted when it was found
  PointerCache::Clock::time_point found;
  std::uint64_t connection = 0;     // the accessibility bus connection it came through
};

[[nodiscard]] bool frameReusable(const KeptFrame& kept, const WindowPlace& now, int x, int y,
                                 std::uint64_t windowsSeen, PointerCache::Clock::time_point t,
                                 std::uint64_t connection);

}  // namespace rec
