#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/desktop_automation.h"
#include "platform/linux/atspi_frames.h"
#include "platform/linux/climb_memo.h"
#include "platform/linux/linux_runtime.h"
#include "platform/linux/pointer_cache.h"
#include "platform/linux/screen_rect.h"

namespace rec {

class AtspiElement;
struct ClimbPlan;
struct FrameMemo;
class OutlineDrawer;
class LiveFrame;
struct FrameWindows;

// Elements from AT-SPI2, with X11 for what AT-SPI does not know: the window under the
// pointer, top-level window ids and classes, screen pixels and window activation.
class AtspiDesktop final : public DesktopAutomation {
 public:
  explicit AtspiDesktop(LinuxRuntime& runtime);
  ~AtspiDesktop() override;

  AutomationElement elementUnderPointer() override;
  std::string noElementReason() override { return noElementReason_; }
  bool isSameElement(const AutomationElement& a, const AutomationElement& b) override;
  AutomationElement parentElement(const AutomationElement& e) override;
  // The desktop's children are the applications' top-level elements, as parentElement
  // skips the application objects on the way up.
  std::vector<AutomationElement> childElements(const AutomationElement& e) override;

  std::string name(const AutomationElement& e) override;
  std::string className(const AutomationElement& e) override;
  std::string automationId(const AutomationElement& e) override;
  std::string controlTypeName(const AutomationElement& e) override;
  std::int64_t searchDepth(const AutomationElement& e) override;
  std::int64_t nativeWindowHandle(const AutomationElement& e) override;
  std::string boundingRectangle(const AutomationElement& e) override;
  std::string elementHandle(const AutomationElement& e, std::int64_t flags) override;

  Image captureElementImage(const AutomationElement& e) override;
  // Pixels are grabbed early only for an element other than the one answered last: an
  // unchanged element is no capture, and its grab would be wasted.
  void setEarlyPixelsSink(EarlyPixelsSink sink) override;
  std::shared_ptr<const Image> elementPixels(const AutomationElement& e) override;
  bool focusElement(const AutomationElement& e) override;
  void drawOutline(const AutomationElement& e) override;
  void showLiveFrame(const AutomationElement& e) override;
  void hideLiveFrame() override;
  void pointerMoved(int x, int y) override;
  bool elementExists(const AutomationElement& e) override;
  std::string getExecutable(const AutomationElement& e) override;
  // The replay's actions (atspi_actions.cpp): XTest input marked as ours (own_input.h).
  void movePointer(int x, int y) override;
  void clickAt(int x, int y) override;
  void setValue(const AutomationElement& e, const std::string& text) override;
  std::string getValue(const AutomationElement& e) override;
  std::string shownItem(const AutomationElement& e) override;
  void selectItem(const AutomationElement& e, const std::string& item) override;

 private:
  // The runtime's pump; whatever was kept of an accessibility bus that has gone is dropped.
  void pump();
  void forget();
  // The walk from the top-level window under the pointer, as the poll's pointer query
  // saw it, down to the element there.
  AutomationElement searchUnderPointer(const PointerSighting& seen);
  // The element's extents, read again unless read in this poll a moment ago (nullopt:
  // the element has none).
  std::optional<ScreenRect> extentsOf(const AtspiElement& x, bool fresh = false);
  // What captureElementImage grabs of the element: its extents within the screen.
  ScreenRect imageRect(const AtspiElement& x);
  // The likely element of a walk (see LikelyElement), its pixels grabbed for the sink.
  void grabEarly(AtspiAccessible* likely, const ScreenRect& extents);
  // The screen's pixels at `rect`, without the live frame.
  Image screenPixels(Display* d, const ScreenRect& rect);

  // The way up from the parent `named` (a path of `bus`) that the climb memo has, read in
  // one burst through `child`'s connection: its confirmed steps, or null where the memo
  // does not know that parent or its read failed.
  // `meanwhile` as in readBurst, run only where the burst goes out.
  std::shared_ptr<const ClimbPlan> planWayUp(AtspiAccessible* child, const std::string& bus, const std::string& named,
                                             AtspiCoordType coordType, const std::function<void()>& meanwhile = {});

  LinuxRuntime& runtime_;
  PointerCache cache_;
  ClimbMemo<SinkRef> climbs_;
  bool watchingWindows_ = false;
  std::uint64_t poll_ = 0;
  std::uint64_t windowsSeen_ = 0;  // X structure events drained so far
  // The application's bus name of each process whose window a walk entered, so that a
  // window of one that cools down is not asked for its frame again.
  std::unordered_map<long, std::string> busOfProcess_;
  std::uint64_t connection_ = 0;   // the runtime's connection the kept state is of
  FrameMemos<FrameMemo> frameMemos_;
  EarlyPixelsSink earlySink_;
  // The pixels grabbed early in poll `poll`, of the element `busName` `path` at `rect`.
  struct EarlyGrab {
    std::string busName, path;
    std::uint64_t poll = 0;
    ScreenRect rect;
    std::shared_ptr<const Image> pixels;
  };
  std::optional<EarlyGrab> early_;
  // The live frame's bars that an early grab took off in poll `poll`, or found still on
  // the screen, and did not wait for: the capture's grab waits until the application has
  // painted there.
  struct FrameTakenOff {
    std::uint64_t poll = 0;
    std::vector<ScreenRect> bars;
  };
  std::optional<FrameTakenOff> frameTakenOff_;
  std::string lastAnswer_;  // bus name and path of the element answered last
  std::string noElementReason_;  // why the last elementUnderPointer answered none
  // The accessible found for a popup window that no frame owns (or none), kept while no X
  // structure event came and it is not defunct.
  struct PopupMemo {
    Window window = None;
    std::uint64_t seen = 0;
    std::uint64_t shown = 0;  // ShownElements::added() then
    DesktopParts::PopupRoot root;
  };
  std::optional<PopupMemo> popupMemo_;
  DesktopParts::PopupRoot popupRootOf(const DesktopParts& parts, const FrameUnderPointer& found,
                                      const TopLevelWindow& popup);
  // The description of the top-level window under the pointer, kept while no X
  // structure event came (a move, resize, restack, map or end) nor a property event of
  // its window (selected for windows whose frames are kept), for at most
  // PointerCache::kMaxAge: a title changed in place shows within that time.
  struct WindowMemo {
    Window rootChild = None;
    std::optional<TopLevelWindow> window;
    std::uint64_t seen = 0;
    PointerCache::Clock::time_point at;
  };
  std::optional<WindowMemo> windowMemo_;
  // The top-level window of the root window's child that the pointer query answered.
  PointerPlace pointerPlace(Display* d, const PointerSighting& seen);
  std::unique_ptr<OutlineDrawer> outline_;
  std::unique_ptr<LiveFrame> liveFrame_;
  std::unique_ptr<FrameWindows> frames_;
};

}  // namespace rec
