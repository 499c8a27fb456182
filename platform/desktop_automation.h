#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/image.h"
#include "platform/platform_error.h"

namespace rec {

// Opaque per-platform element; each backend derives its own.
class ElementHandle {
 public:
  virtual ~ElementHandle() = default;
};

// Shared handle to one UI element; copies denote the same element.
using AutomationElement = std::shared_ptr<const ElementHandle>;

// From the captured element (first) up to the desktop root (last); never changed once
// built, so one chain may be held by the current record and by many entries.
using ElementChain = std::shared_ptr<const std::vector<AutomationElement>>;

// Past this many children an element's list is cut (a table of a million rows).
inline constexpr std::size_t kMaxChildElements = 20000;

// The one door to the desktop's accessibility tree. Every operation may throw
// PlatformError. Called on the main thread only, but for pointerMoved. An element's
// description (the `win` of AppInfo) is the core's, made from these properties
// (capture/element_description.h).
class DesktopAutomation {
 public:
  virtual ~DesktopAutomation() = default;

  // The element under the pointer now, or nullptr when there is none.
  [[nodiscard]] virtual AutomationElement elementUnderPointer() = 0;
  // Why the last elementUnderPointer answered nullptr, where the backend knows (a popup
  // window whose own elements do not hold the point); empty otherwise.
  [[nodiscard]] virtual std::string noElementReason() { return {}; }
  [[nodiscard]] virtual bool isSameElement(const AutomationElement& a, const AutomationElement& b) = 0;
  // The parent, or nullptr for the desktop root.
  [[nodiscard]] virtual AutomationElement parentElement(const AutomationElement& e) = 0;
  // The children in the tree that parentElement walks up (the parent of each is `e`), in
  // their order; at most kMaxChildElements of them.
  [[nodiscard]] virtual std::vector<AutomationElement> childElements(const AutomationElement& e) = 0;

  [[nodiscard]] virtual std::string name(const AutomationElement& e) = 0;
  [[nodiscard]] virtual std::string className(const AutomationElement& e) = 0;
  [[nodiscard]] virtual std::string automationId(const AutomationElement& e) = 0;
  [[nodiscard]] virtual std::string controlTypeName(const AutomationElement& e) = 0;
  [[nodiscard]] virtual std::int64_t searchDepth(const AutomationElement& e) = 0;
  // 0 for an element without a native window of its own.
  [[nodiscard]] virtual std::int64_t nativeWindowHandle(const AutomationElement& e) = 0;
  // Text form "(left, top, right, bottom)".
  [[nodiscard]] virtual std::string boundingRectangle(const AutomationElement& e) = 0;
  // The native handle of the element or of its nearest ancestor with one, as text.
  [[nodiscard]] virtual std::string elementHandle(const AutomationElement& e, std::int64_t flags) = 0;

  // The element's on-screen pixels (the core writes the scratch file and the thumbnail
  // from them).
  [[nodiscard]] virtual Image captureElementImage(const AutomationElement& e) = 0;
  // While a sink is set, a backend may hand it the pixels of the element that
  // elementUnderPointer is about to answer, grabbed while it still waits on the
  // application, so that the image work can start before anyone knows whether a capture
  // follows; elementPixels of that element then gives the same pixels back. Called on the
  // main thread, from elementUnderPointer. An empty sink: none.
  using EarlyPixelsSink = std::function<void(const std::shared_ptr<const Image>&)>;
  virtual void setEarlyPixelsSink(EarlyPixelsSink sink) { (void)sink; }
  // captureElementImage's pixels, shared: the early ones where they are this element's.
  [[nodiscard]] virtual std::shared_ptr<const Image> elementPixels(const AutomationElement& e) {
    return std::make_shared<const Image>(captureElementImage(e));
  }
  [[nodiscard]] virtual bool focusElement(const AutomationElement& e) = 0;
  // Returns at once; the outline stays on screen for about two seconds.
  virtual void drawOutline(const AutomationElement& e) = 0;
  // The live frame, drawn just outside the element under the pointer while the page
  // polls: showLiveFrame frames `e`, or shows the frame again where it was when `e` is
  // null; it goes by itself 2 s after the last call, and before each grab of the screen
  // (its pixels are never an element's image). No search ever finds it, and it takes no
  // input. Returns at once.
  virtual void showLiveFrame(const AutomationElement& e) { (void)e; }
  virtual void hideLiveFrame() {}
  // The pointer's hook at every move, on its own thread: takes the frame off as soon as
  // the pointer leaves the element it frames. Returns at once and touches nothing but the
  // frame.
  virtual void pointerMoved(int x, int y) { (void)x, (void)y; }
  [[nodiscard]] virtual bool elementExists(const AutomationElement& e) = 0;
  // Full path of the executable of the process that owns the element.
  [[nodiscard]] virtual std::string getExecutable(const AutomationElement& e) = 0;

  // What a replay does. The pointer's moves and the click go through synthetic input
  // that the backend's own hooks never deliver, whatever mode is armed. A desktop that
  // cannot act throws PlatformError(kCannotAct).
  virtual void movePointer(int /*x*/, int /*y*/) { throw PlatformError(kCannotAct); }
  // A left press and release at the point.
  virtual void clickAt(int /*x*/, int /*y*/) { throw PlatformError(kCannotAct); }
  // The element's text replaced by `text` through the accessibility interfaces.
  virtual void setValue(const AutomationElement& /*e*/, const std::string& /*text*/) {
    throw PlatformError(kCannotAct);
  }
  // The element's text: its value or document text, else its name.
  [[nodiscard]] virtual std::string getValue(const AutomationElement& /*e*/) { throw PlatformError(kCannotAct); }
  // The item a list or combo box `e` shows as chosen now: its selected item's name, else
  // its value or text; "" where it shows none. Its own name only where the desktop names a
  // combo box by its item (AT-SPI's toolkits), never where the name is its label's.
  [[nodiscard]] virtual std::string shownItem(const AutomationElement& /*e*/) { throw PlatformError(kCannotAct); }
  // The item named `item` chosen in the list or combo box `e`.
  virtual void selectItem(const AutomationElement& /*e*/, const std::string& /*item*/) {
    throw PlatformError(kCannotAct);
  }
  static constexpr const char* kCannotAct = "this desktop cannot replay actions";
};

}  // namespace rec
