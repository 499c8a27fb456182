#pragma once
// The element under a still pointer, kept from one poll to the next, and the frame of each
// top-level window. An unchanged poll then costs a pointer query and one extents read
// instead of the walk down from the frame; a new element in a window seen a moment ago
// skips the search for its frame.
//
// The kept element is dropped, and the next poll searches in full, when
//   - the pointer is anywhere else, or over another top-level window than before;
//   - any top-level window was mapped, unmapped, moved, resized, restacked, reparented
//     or destroyed since the answer was found (X structure events on the root window);
//   - its application (told by its bus name) sent an accessibility event that says
//     something in it changed: children added or removed, a property such as the name,
//     an element shown, hidden, gone or expanded, a window created, destroyed, minimised
//     or restored (see atspi_events.cpp for what is left out and why); or more
//     applications sent such events between two polls than are told apart
//     (ChangedApps::kCapacity);
//   - its extents cannot be read (its application closed or hangs), differ from those
//     it had when found (its window moved, its page scrolled) or no longer hold the
//     pointer;
//   - it is older than kMaxAge: what no rule above sees (an application that sends no
//     events, content replaced in place without one) shows within that time;
//   - the desktop's connections fail: a lost accessibility bus or X display stops the
//     pointer query before any kept answer is looked at, and the cache is cleared;
//   - a reconnect of the accessibility bus drops everything (this cache, the kept frames,
//     the windows, processes and toolkits known by bus name): the new bus hands the old
//     unique names out again. An element of the old bus is never the same as a new one.
//
// A kept frame (FrameMemos) is dropped when
//   - an X structure event names its window or the root window's child it shows in
//     (moved, resized, restacked, mapped, unmapped, reparented, destroyed), or a property
//     of its window changed (title, state);
//   - its application sent one of the accessibility events above;
//   - more windows are kept than kMaxWindows: the oldest goes;
//   - the X display or the accessibility bus is lost or connects again (all of them).
// It is reused only while its window is where and as large as it was, is no popup, the
// frame was the only one that held the point and holds the pointer now, and it is no
// older than kMaxAge.
//
// With each kept frame go the toolkit's answers to the last walk's point queries from it
// (the path under the pointer then). They decide nothing: the next walk from that frame
// asks its queries at them all at once, and takes a kept answer only where its own query
// answered it, every query above having answered the kept one above (checkKeptAnswers);
// from the first other answer it asks in turn. So they need no rule of their own: they
// go with their frame, are carried to the frame found again for the same window, and a
// wrong one costs only the query asked at it.
// With them go the role and the states that walk read of the frame and of each answer;
// a walk that takes a kept answer again takes these with it instead of asking. They
// change only with the accessibility events above (a role, and the states showing,
// visible and defunct; managing descendants goes with the kind of element), so they live
// and go with their frame, are never carried to a frame found again, and are at most
// kMaxAge old. Names and accessible ids are read by every walk (GTK 3 renames an
// element without an event); so are extents, which change without one.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop_automation.h"
#include "platform/linux/atspi_events.h"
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
  appChanged,     // an accessibility event of its application since it was found
  tooOld,         // older than kMaxAge
  extentsFailed,  // its extents could not be read
  extentsChanged, // its extents differ or no longer hold the pointer
};

class PointerCache {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kMaxAge{1000};

  // Keeps the answer of a full search, with the element's extents read then and the bus
  // name of its application.
  void keep(const PointerSighting& at, AutomationElement element, std::string_view busName,
            const ScreenRect& extents, Clock::time_point now);
  void clear() { kept_.reset(); }
  // The accessibility bus connection now (LinuxRuntime::connection): a new one drops the
  // kept answer, which came through a bus that has gone.
  void busConnection(std::uint64_t connection) {
    if (connection != connection_) kept_.reset();
    connection_ = connection;
  }
  // An X structure event on a top-level window.
  void windowsChanged() {
    if (kept_) kept_->stale = CacheVerdict::windowsChanged;
  }
  // The applications that sent accessibility events since the last poll.
  void applicationsChanged(const ChangedApps& changed) {
    if (kept_ && kept_->stale == CacheVerdict::reuse && changed.contains(kept_->busName))
      kept_->stale = CacheVerdict::appChanged;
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
    std::string busName;
    ScreenRect extents;
    Clock::time_point found;
    CacheVerdict stale = CacheVerdict::reuse;  // why it may not be reused, once known
  };
  std::optional<Kept> kept_;
  std::uint64_t connection_ = 0;
};

// The frame a full search found for a top-level window, kept for the next full search
// over the same window (the pointer moved within it, onto a new element there, or came
// back from another window). The rules are stated at the top.
struct WindowPlace {
  unsigned long window = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool popup = false;
  friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

struct KeptFrame {
  WindowPlace place;
  unsigned long rootChild = 0;      // the root window's child it shows in (a manager's frame)
  ScreenRect rect;                  // the frame's, on the screen
  std::size_t candidates = 0;       // frames that held the point when it was found
  PointerCache::Clock::time_point found;
  std::uint64_t connection = 0;     // the accessibility bus connection it came through
  std::string busName;              // of its application
};

[[nodiscard]] bool frameReusable(const KeptFrame& kept, const WindowPlace& now, int x, int y,
                                 PointerCache::Clock::time_point t, std::uint64_t connection);

// One kept frame per top-level window. `Memo` holds a KeptFrame `key` and whatever the
// desktop keeps with it (its reference to the frame).
template <typename Memo>
class FrameMemos {
 public:
  static constexpr std::size_t kMaxWindows = 16;

  [[nodiscard]] Memo* find(unsigned long window) const {
    for (const auto& m : memos_)
      if (m->key.place.window == window) return m.get();
    return nullptr;
  }
  // Replaces what was kept for its window; the oldest goes when too many are kept.
  void keep(std::unique_ptr<Memo> memo) {
    drop(memo->key.place.window);
    if (memos_.size() >= kMaxWindows) memos_.erase(memos_.begin());
    memos_.push_back(std::move(memo));
  }
  void drop(unsigned long window) {
    std::erase_if(memos_, [&](const auto& m) { return m->key.place.window == window; });
  }
  // An X structure or property event that names `window`: a client window or the root's
  // child that holds one.
  void windowChanged(unsigned long window) {
    std::erase_if(memos_, [&](const auto& m) {
      return m->key.place.window == window || m->key.rootChild == window;
    });
  }
  void applicationsChanged(const ChangedApps& changed) {
    if (changed.empty()) return;
    std::erase_if(memos_, [&](const auto& m) { return changed.contains(m->key.busName); });
  }
  void clear() { memos_.clear(); }
  [[nodiscard]] std::size_t size() const { return memos_.size(); }

 private:
  std::vector<std::unique_ptr<Memo>> memos_;  // oldest first
};

}  // namespace rec
