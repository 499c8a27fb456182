#pragma once
// A scripted desktop for tests: an element tree that the test builds and changes while
// the service uses it, with failure injection and a log of every call.
//
//   ScriptedDesktop desktop;                         // node 0 is the desktop root
//   ElementSpec window; window.name = "Editor"; window.controlTypeName = "Window";
//   NodeId win = desktop.add(desktop.root(), window);
//   NodeId ok = desktop.add(win, ElementSpec{.name = "OK"});
//   desktop.pointAt(ok);
//   desktop.fail(DesktopOp::getExecutable, "Access is denied");     // any element
//   desktop.fail(DesktopOp::name, ok, "gone");                       // one element
//   desktop.count(DesktopOp::elementUnderPointer);
//
// Every method is thread-safe. Calls are logged in order as (operation, element name);
// calls on no element (elementUnderPointer) log an empty name.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_automation.h"

namespace rec {

// Every operation of DesktopAutomation; each property read is its own operation.
enum class DesktopOp {
  elementUnderPointer,
  isSameElement,
  parentElement,
  name,
  className,
  automationId,
  controlTypeName,
  searchDepth,
  nativeWindowHandle,
  boundingRectangle,
  elementHandle,
  captureElementImage,
  focusElement,
  drawOutline,
  elementExists,
  getExecutable,
  childElements,
  movePointer,
  clickAt,
  setValue,
  getValue,
  selectItem,
  shownItem,
};
inline constexpr std::size_t kDesktopOpCount = 23;
// The operation's name as spelled above.
const char* desktopOpName(DesktopOp op);

using NodeId = int;

struct ScriptedRect {
  int left = 0;
  int top = 0;
  int right = 100;
  int bottom = 20;
};

struct ElementSpec {
  std::string name;
  std::string className;
  std::string automationId;
  std::string controlTypeName = "Pane";
  // Unset: the node's depth in the tree (root 0).
  std::optional<std::int64_t> searchDepth;
  std::int64_t nativeWindowHandle = 0;
  // boundingRectangle gives "(left, top, right, bottom)".
  ScriptedRect rectangle;
  // getExecutable of this element. Unset: the nearest ancestor's, else "C:\\Apps\\app.exe".
  std::optional<std::string> executable;
  // Size of the image captureElementImage returns. Unset: the rectangle's size. A zero
  // width or height returns an image of that size without pixels.
  std::optional<int> imageWidth;
  std::optional<int> imageHeight;
  std::array<std::uint8_t, 4> colour{40, 120, 200, 255};
  // Every other pixel in the other colour, so that resampling has detail to keep.
  bool checkered = false;
  bool focusResult = true;
  // elementExists gives false when this is false or the node was removed.
  bool exists = true;
  // What getValue reads; unset: the name. setValue and selectItem set it.
  std::optional<std::string> value;
  // Set: what getValue reads after a setValue, whatever it set (a field that changes
  // what it is given).
  std::optional<std::string> readsBack;
  // An item chosen by selectItem in its parent.
  bool selected = false;
};

// What elementHandle gives: the element's own or its nearest ancestor's nonzero native
// handle as decimal text, "0" when none has one.

struct DesktopCall {
  DesktopOp op;
  std::string element;  // the element's name (for isSameElement, the first element's)
  friend bool operator==(const DesktopCall&, const DesktopCall&) = default;
};
// GoogleTest prints a call as "focusElement(OK)".
void PrintTo(const DesktopCall& call, std::ostream* os);

class ScriptedDesktop : public DesktopAutomation {
 public:
  ScriptedDesktop();

  // --- the tree ---
  NodeId root() const { return 0; }
  // The root starts as {name "Desktop", className "#32769", controlTypeName "Pane",
  // rectangle (0, 0, 1920, 1080)}.
  NodeId add(NodeId parent, ElementSpec spec);
  // Changes a node in place (the next capture of it reads the new values).
  void change(NodeId node, const std::function<void(ElementSpec&)>& edit);
  ElementSpec spec(NodeId node) const;
  // The node and every node below it no longer exist: elementExists gives false; its
  // properties can still be read, as a cached element's can.
  void remove(NodeId node);
  // A fresh handle to the node, as a capture would hold it.
  AutomationElement handleOf(NodeId node) const;
  // The node a handle denotes, or -1 for a handle of another desktop.
  static NodeId nodeOf(const AutomationElement& e);

  // --- the pointer ---
  void pointAt(NodeId node);
  // `reason`: what noElementReason then says (a popup without elements of its own, say).
  void pointAtNothing(std::string reason = {});
  // The topmost element at a point: the last added element that holds it, wherever it
  // hangs in the tree (the root when none does). movePointer points at it.
  NodeId nodeAt(int x, int y) const;

  // --- what a replay did ---
  struct Click {
    int x, y;
    NodeId node;  // nodeAt the point
    friend bool operator==(const Click&, const Click&) = default;
  };
  std::vector<Click> clicks() const;

  // --- failures: the operation throws PlatformError(text) ---
  // For every element (and for elementUnderPointer).
  void fail(DesktopOp op, std::string text);
  // Only when the operation's (first) element is `node`.
  void fail(DesktopOp op, NodeId node, std::string text);
  // The operation throws DesktopConnectionLost(text, back): the desktop's connection is
  // gone; `back` is the line for when it is back.
  void loseConnection(DesktopOp op, std::string text, std::string back = "the connection is back");
  void heal(DesktopOp op);  // removes that operation's failures
  void healAll();

  // --- pixels grabbed early ---
  // While the core has set a sink, elementUnderPointer hands it the pixels of `node`
  // (captureElementImage's, not logged as its call) before it answers, as a backend does
  // that grabs the element it expects while it searches; elementPixels of that node
  // gives the same pixels back. -1, the default: none.
  void offerEarlyPixels(NodeId node);

  // --- the live frame ---
  // Its calls in order, apart from the log of calls (which polls would crowd): "frame
  // NAME" for showLiveFrame of an element, "again" for it without one, "hide".
  std::vector<std::string> frameCalls() const;
  // The frame's calls throw PlatformError(text) once logged; "" lets them work again.
  void failLiveFrame(std::string text);
  // --- the log ---
  std::vector<DesktopCall> calls() const;
  std::size_t count(DesktopOp op) const;
  std::size_t count(DesktopOp op, const std::string& elementName) const;
  void clearCalls();
  // Runs at the start of every call, before its failure check, outside the desktop's
  // own lock, on the calling thread (e.g. to check that no other lock is held).
  void setCallObserver(std::function<void(DesktopOp, const std::string& element)> observer);

  // --- DesktopAutomation ---
  AutomationElement elementUnderPointer() override;
  std::string noElementReason() override;
  bool isSameElement(const AutomationElement& a, const AutomationElement& b) override;
  AutomationElement parentElement(const AutomationElement& e) override;
  // The children that still exist, in the order they were added.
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
  void setEarlyPixelsSink(EarlyPixelsSink sink) override;
  std::shared_ptr<const Image> elementPixels(const AutomationElement& e) override;
  bool focusElement(const AutomationElement& e) override;
  void drawOutline(const AutomationElement& e) override;
  void showLiveFrame(const AutomationElement& e) override;
  void hideLiveFrame() override;
  bool elementExists(const AutomationElement& e) override;
  std::string getExecutable(const AutomationElement& e) override;
  void movePointer(int x, int y) override;
  void clickAt(int x, int y) override;
  void setValue(const AutomationElement& e, const std::string& text) override;
  std::string getValue(const AutomationElement& e) override;
  // The name of its child chosen by selectItem, else its value, else "".
  std::string shownItem(const AutomationElement& e) override;
  // Chooses the child of that name (PlatformError when there is none).
  void selectItem(const AutomationElement& e, const std::string& item) override;

 private:
  struct Node {
    NodeId parent = -1;
    int depth = 0;
    bool exists = true;
    ElementSpec spec;
  };
  struct Failure {
    DesktopOp op;
    NodeId node;  // -1: any
    std::string text;
    bool connectionLost = false;
    std::string back;
  };

  // Logs the call, runs the observer and throws an injected failure; returns the node
  // (-1 when `e` is null or foreign, which throws PlatformError too).
  NodeId enter(DesktopOp op, const AutomationElement* e);
  const Node& nodeLocked(NodeId id) const;
  Image pixelsOf(NodeId id) const;
  NodeId nodeAtLocked(int x, int y) const;

  mutable std::mutex mutex_;
  std::vector<Node> nodes_;
  std::vector<std::vector<NodeId>> children_;  // by node
  NodeId pointer_ = -1;
  std::string noElementReason_;
  std::vector<Failure> failures_;
  std::vector<DesktopCall> calls_;
  std::vector<Click> clicks_;
  std::vector<std::string> frameCalls_;
  std::string frameFailure_;
  std::function<void(DesktopOp, const std::string&)> observer_;
  EarlyPixelsSink earlySink_;  // the main thread's, as a backend's
  NodeId earlyNode_ = -1;
  std::shared_ptr<const Image> early_;
};

// An element of that name, class, automation id, control type and rectangle; the rest as
// ElementSpec gives it.
ElementSpec elementSpec(std::string name, std::string className, std::string automationId,
                        std::string controlTypeName, ScriptedRect rectangle);
// An element known by its name, class and control type alone, found one level below its
// parent (as both backends answer): what a selector compares.
ElementSpec selectorSpec(std::string name, std::string className, std::string controlTypeName);

// A small scene most tests need: root > window "Editor" (handle 4242, C:\Apps\editor.exe)
// > pane "Body" > button "OK", and an edit "Field" in the pane.
struct SampleScene {
  NodeId window;
  NodeId pane;
  NodeId button;
  NodeId edit;
};
SampleScene addSampleScene(ScriptedDesktop& desktop);

}  // namespace rec
