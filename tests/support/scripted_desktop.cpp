#include "tests/support/scripted_desktop.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <utility>

#include "image/image.h"

namespace rec {
namespace {

struct ScriptedElement final : ElementHandle {
  explicit ScriptedElement(const void* owner, NodeId id) : owner(owner), id(id) {}
  const void* owner;
  NodeId id;
};

std::string rectText(const ScriptedRect& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
         std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

}  // namespace

const char* desktopOpName(DesktopOp op) {
  static constexpr const char* names[kDesktopOpCount] = {
      "elementUnderPointer", "isSameElement",      "parentElement",       "name",
      "className",           "automationId",       "controlTypeName",     "searchDepth",
      "nativeWindowHandle",  "boundingRectangle",  "elementHandle",       "captureElementImage",
      "focusElement",        "drawOutline",        "elementExists",       "getExecutable",
      "childElements",       "movePointer",        "clickAt",             "setValue",
      "getValue",            "selectItem",          "shownItem"};
  return names[static_cast<std::size_t>(op)];
}

void PrintTo(const DesktopCall& call, std::ostream* os) {
  *os << desktopOpName(call.op) << "(" << call.element << ")";
}

ScriptedDesktop::ScriptedDesktop() {
  Node desktop;
  desktop.spec.name = "Desktop";
  desktop.spec.className = "#32769";
  desktop.spec.controlTypeName = "Pane";
  desktop.spec.rectangle = {0, 0, 1920, 1080};
  nodes_.push_back(desktop);
  children_.emplace_back();
}

NodeId ScriptedDesktop::add(NodeId parent, ElementSpec spec) {
  std::lock_guard<std::mutex> guard(mutex_);
  Node node;
  node.parent = parent;
  node.depth = nodeLocked(parent).depth + 1;
  node.spec = std::move(spec);
  nodes_.push_back(std::move(node));
  children_.emplace_back();
  children_[static_cast<std::size_t>(parent)].push_back(static_cast<NodeId>(nodes_.size() - 1));
  return static_cast<NodeId>(nodes_.size() - 1);
}

void ScriptedDesktop::change(NodeId node, const std::function<void(ElementSpec&)>& edit) {
  std::lock_guard<std::mutex> guard(mutex_);
  nodeLocked(node);
  edit(nodes_[static_cast<std::size_t>(node)].spec);
}

ElementSpec ScriptedDesktop::spec(NodeId node) const {
  std::lock_guard<std::mutex> guard(mutex_);
  return nodeLocked(node).spec;
}

void ScriptedDesktop::remove(NodeId node) {
  std::lock_guard<std::mutex> guard(mutex_);
  nodeLocked(node);
  // Children always come after their parents, so one pass marks the whole subtree.
  for (std::size_t i = static_cast<std::size_t>(node); i < nodes_.size(); ++i) {
    if (static_cast<NodeId>(i) == node ||
        (nodes_[i].parent >= 0 && !nodes_[static_cast<std::size_t>(nodes_[i].parent)].exists))
      nodes_[i].exists = false;
  }
}

AutomationElement ScriptedDesktop::handleOf(NodeId node) const {
  std::lock_guard<std::mutex> guard(mutex_);
  nodeLocked(node);
  return std::make_shared<const ScriptedElement>(this, node);
}

NodeId ScriptedDesktop::nodeOf(const AutomationElement& e) {
  auto* scripted = dynamic_cast<const ScriptedElement*>(e.get());
  return scripted ? scripted->id : -1;
}

void ScriptedDesktop::pointAt(NodeId node) {
  std::lock_guard<std::mutex> guard(mutex_);
  nodeLocked(node);
  pointer_ = node;
}

void ScriptedDesktop::pointAtNothing(std::string reason) {
  std::lock_guard<std::mutex> guard(mutex_);
  pointer_ = -1;
  noElementReason_ = std::move(reason);
}

std::string ScriptedDesktop::noElementReason() {
  std::lock_guard<std::mutex> guard(mutex_);
  return pointer_ < 0 ? noElementReason_ : std::string();
}

void ScriptedDesktop::fail(DesktopOp op, std::string text) {
  std::lock_guard<std::mutex> guard(mutex_);
  failures_.push_back({op, -1, std::move(text), false, {}});
}

void ScriptedDesktop::fail(DesktopOp op, NodeId node, std::string text) {
  std::lock_guard<std::mutex> guard(mutex_);
  failures_.push_back({op, node, std::move(text), false, {}});
}

void ScriptedDesktop::loseConnection(DesktopOp op, std::string text, std::string back) {
  std::lock_guard<std::mutex> guard(mutex_);
  failures_.push_back({op, -1, std::move(text), true, std::move(back)});
}

void ScriptedDesktop::heal(DesktopOp op) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::erase_if(failures_, [op](const Failure& f) { return f.op == op; });
}

void ScriptedDesktop::healAll() {
  std::lock_guard<std::mutex> guard(mutex_);
  failures_.clear();
}

std::vector<DesktopCall> ScriptedDesktop::calls() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return calls_;
}

std::size_t ScriptedDesktop::count(DesktopOp op) const {
  std::lock_guard<std::mutex> guard(mutex_);
  return static_cast<std::size_t>(
      std::count_if(calls_.begin(), calls_.end(), [op](const DesktopCall& c) { return c.op == op; }));
}

std::size_t ScriptedDesktop::count(DesktopOp op, const std::string& elementName) const {
  std::lock_guard<std::mutex> guard(mutex_);
  return static_cast<std::size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const DesktopCall& c) {
    return c.op == op && c.element == elementName;
  }));
}

void ScriptedDesktop::clearCalls() {
  std::lock_guard<std::mutex> guard(mutex_);
  calls_.clear();
}

void ScriptedDesktop::setCallObserver(std::function<void(DesktopOp, const std::string&)> observer) {
  std::lock_guard<std::mutex> guard(mutex_);
  observer_ = std::move(observer);
}

const ScriptedDesktop::Node& ScriptedDesktop::nodeLocked(NodeId id) const {
  if (id < 0 || static_cast<std::size_t>(id) >= nodes_.size())
    throw std::out_of_range("ScriptedDesktop: no node " + std::to_string(id));
  return nodes_[static_cast<std::size_t>(id)];
}

NodeId ScriptedDesktop::enter(DesktopOp op, const AutomationElement* e) {
  NodeId id = -1;
  std::string elementName;
  std::function<void(DesktopOp, const std::string&)> observer;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (e) {
      auto* scripted = dynamic_cast<const ScriptedElement*>(e->get());
      if (scripted && scripted->owner == this &&
          static_cast<std::size_t>(scripted->id) < nodes_.size()) {
        id = scripted->id;
        elementName = nodes_[static_cast<std::size_t>(id)].spec.name;
      }
    }
    calls_.push_back({op, elementName});
    observer = observer_;
  }
  if (observer) observer(op, elementName);
  std::lock_guard<std::mutex> guard(mutex_);
  for (const Failure& f : failures_) {
    if (f.op == op && (f.node == -1 || f.node == id)) {
      if (f.connectionLost) throw DesktopConnectionLost(f.text, f.back);
      throw PlatformError(f.text);
    }
  }
  if (e && id < 0) throw PlatformError("ScriptedDesktop: not an element of this desktop");
  return id;
}

AutomationElement ScriptedDesktop::elementUnderPointer() {
  enter(DesktopOp::elementUnderPointer, nullptr);
  early_.reset();
  NodeId early = -1;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    early = earlyNode_;
  }
  if (earlySink_ && early >= 0) {
    early_ = std::make_shared<const Image>(pixelsOf(early));
    earlySink_(early_);
  }
  std::lock_guard<std::mutex> guard(mutex_);
  if (pointer_ < 0) return nullptr;
  return std::make_shared<const ScriptedElement>(this, pointer_);
}

void ScriptedDesktop::offerEarlyPixels(NodeId node) {
  std::lock_guard<std::mutex> guard(mutex_);
  earlyNode_ = node;
}

void ScriptedDesktop::setEarlyPixelsSink(EarlyPixelsSink sink) { earlySink_ = std::move(sink); }

std::shared_ptr<const Image> ScriptedDesktop::elementPixels(const AutomationElement& e) {
  std::shared_ptr<const Image> early = std::exchange(early_, nullptr);
  NodeId offered = -1;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    offered = earlyNode_;
  }
  if (early && nodeOf(e) == offered) return early;
  return std::make_shared<const Image>(captureElementImage(e));
}

bool ScriptedDesktop::isSameElement(const AutomationElement& a, const AutomationElement& b) {
  NodeId first = enter(DesktopOp::isSameElement, &a);
  return first == nodeOf(b);
}

AutomationElement ScriptedDesktop::parentElement(const AutomationElement& e) {
  NodeId id = enter(DesktopOp::parentElement, &e);
  std::lock_guard<std::mutex> guard(mutex_);
  NodeId parent = nodes_[static_cast<std::size_t>(id)].parent;
  if (parent < 0) return nullptr;
  return std::make_shared<const ScriptedElement>(this, parent);
}

std::vector<AutomationElement> ScriptedDesktop::childElements(const AutomationElement& e) {
  NodeId id = enter(DesktopOp::childElements, &e);
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<AutomationElement> out;
  for (NodeId child : children_[static_cast<std::size_t>(id)]) {
    if (out.size() == kMaxChildElements) break;
    if (nodes_[static_cast<std::size_t>(child)].exists) out.push_back(std::make_shared<const ScriptedElement>(this, child));
  }
  return out;
}

std::string ScriptedDesktop::name(const AutomationElement& e) {
  NodeId id = enter(DesktopOp::name, &e);
  std::lock_guard<std::mutex> guard(mutex_);
  return nodes_[static_cast<std::size_t>(id)].spec.name;
}

std::string ScriptedDesktop::className(const AutomationElement& e) {
  NodeId id = enter(DesktopOp::className, &e);
  std::lock_guard<std::mutex> guard(mutex_);
  return nodes_[static_cast<std::size_t>(id)].spec.className;
}

std::string ScriptedDesktop::automationId(const AutomationElement& e) {
  NodeId id = enter(DesktopOp::automationId, &e);
  std::lock_guard<std::mutex> guard(mutex_);
  return nodes_[static_cast<std::size_t>(id)].spec.automationId;
}

std::string ScriptedDesktop::controlTypeName(const AutomationElement& e) {
  NodeId id = enter(DesktopOp::controlTypeName, &e);
  std::lock_guard<std::mutex> guard(mutex_);
  return nodes_[static_cast<std::size_t>(id)].spec.controlTypeName;
}

std::int64_t ScriptedDesktop::searchDepth(const AutomationElement& e) {
  NodeId id = enter(DesktopOp::searchDepth, &e);
  std::lock_guard<std::mutex> guard(mutex_);
  const Node& node = nodes_[static_cast<std::size_t>(id)];
  return node.spec.searchDepth.value_or(node.depth);
}

std::int64_t ScriptedDesktop::nativeWindowHandle(const AutomationElement& e) {
  NodeId id = enter(DesktopOp::nativeWindowHandle, &e);
  std::lock_guard<std::mutex> guard(mutex_);
  return nodes_[static_cast<std::size_t>(id)].spec.nativeWindowHandle;
}

std::string ScriptedDesktop::boundingRectangle(const AutomationElement& e) {
  NodeId id = enter(DesktopOp::boundingRectangle, &e);
  std::lock_guard<std::mutex> guard(mutex_);
  return rectText(nodes_[static_cast<std::size_t>(id)].spec.rectangle);
}

std::string ScriptedDesktop::elementHandle(const AutomationElement& e, std::int64_t) {
  NodeId id = enter(DesktopOp::elementHandle, &e);
  std::lock_guard<std::mutex> guard(mutex_);
  for (NodeId n = id; n >= 0; n = nodes_[static_cast<std::size_t>(n)].parent) {
    std::int64_t h = nodes_[static_cast<std::size_t>(n)].spec.nativeWindowHandle;
    if (h != 0) return std::to_string(h);
  }
  return "0";
}

Image ScriptedDesktop::captureElementImage(const AutomationElement& e) {
  return pixelsOf(enter(DesktopOp::captureElementImage, &e));
}

Image ScriptedDesktop::pixelsOf(NodeId id) const {
  ElementSpec spec;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    spec = nodes_[static_cast<std::size_t>(id)].spec;
  }
  Image image;
  image.width = std::max(0, spec.imageWidth.value_or(spec.rectangle.right - spec.rectangle.left));
  image.height = std::max(0, spec.imageHeight.value_or(spec.rectangle.bottom - spec.rectangle.top));
  image.rgba.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      bool other = spec.checkered && ((x + y) % 2 == 1);
      std::uint8_t* px = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
      for (int c = 0; c < 3; ++c) px[c] = other ? static_cast<std::uint8_t>(255 - spec.colour[c]) : spec.colour[c];
      px[3] = spec.colour[3];
    }
  }
  return image;
}

bool ScriptedDesktop::focusElement(const AutomationElement& e) {
  NodeId id = enter(DesktopOp::focusElement, &e);
  std::lock_guard<std::mutex> guard(mutex_);
  return nodes_[static_cast<std::size_t>(id)].spec.focusResult;
}

void ScriptedDesktop::drawOutline(const AutomationElement& e) { enter(DesktopOp::drawOutline, &e); }

void ScriptedDesktop::showLiveFrame(const AutomationElement& e) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!e) {
    frameCalls_.push_back("again");
  } else {
    const NodeId id = nodeOf(e);
    frameCalls_.push_back("frame " + (id < 0 ? std::string("?") : nodeLocked(id).spec.name));
  }
  if (!frameFailure_.empty()) throw PlatformError(frameFailure_);
}

void ScriptedDesktop::hideLiveFrame() {
  std::lock_guard<std::mutex> guard(mutex_);
  frameCalls_.push_back("hide");
  if (!frameFailure_.empty()) throw PlatformError(frameFailure_);
}

void ScriptedDesktop::failLiveFrame(std::string text) {
  std::lock_guard<std::mutex> guard(mutex_);
  frameFailure_ = std::move(text);
}

std::vector<std::string> ScriptedDesktop::frameCalls() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return frameCalls_;
}

bool ScriptedDesktop::elementExists(const AutomationElement& e) {
  NodeId id = enter(DesktopOp::elementExists, &e);
  std::lock_guard<std::mutex> guard(mutex_);
  const Node& node = nodes_[static_cast<std::size_t>(id)];
  return node.exists && node.spec.exists;
}

std::string ScriptedDesktop::getExecutable(const AutomationElement& e) {
  NodeId id = enter(DesktopOp::getExecutable, &e);
  std::lock_guard<std::mutex> guard(mutex_);
  for (NodeId n = id; n >= 0; n = nodes_[static_cast<std::size_t>(n)].parent) {
    const auto& exe = nodes_[static_cast<std::size_t>(n)].spec.executable;
    if (exe) return *exe;
  }
  return "C:\\Apps\\app.exe";
}

NodeId ScriptedDesktop::nodeAtLocked(int x, int y) const {
  // What was added last lies on top, wherever it hangs in the tree (a popup's items
  // hang under the control that opened it).
  for (std::size_t i = nodes_.size(); i-- > 1;) {
    const Node& node = nodes_[i];
    const ScriptedRect& r = node.spec.rectangle;
    if (node.exists && x >= r.left && x < r.right && y >= r.top && y < r.bottom) return static_cast<NodeId>(i);
  }
  return 0;
}

NodeId ScriptedDesktop::nodeAt(int x, int y) const {
  std::lock_guard<std::mutex> guard(mutex_);
  return nodeAtLocked(x, y);
}

std::vector<ScriptedDesktop::Click> ScriptedDesktop::clicks() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return clicks_;
}

void ScriptedDesktop::movePointer(int x, int y) {
  enter(DesktopOp::movePointer, nullptr);
  std::lock_guard<std::mutex> guard(mutex_);
  pointer_ = nodeAtLocked(x, y);
}

void ScriptedDesktop::clickAt(int x, int y) {
  enter(DesktopOp::clickAt, nullptr);
  std::lock_guard<std::mutex> guard(mutex_);
  clicks_.push_back({x, y, nodeAtLocked(x, y)});
}

void ScriptedDesktop::setValue(const AutomationElement& e, const std::string& text) {
  NodeId id = enter(DesktopOp::setValue, &e);
  std::lock_guard<std::mutex> guard(mutex_);
  ElementSpec& spec = nodes_[static_cast<std::size_t>(id)].spec;
  spec.value = spec.readsBack.value_or(text);
}

std::string ScriptedDesktop::getValue(const AutomationElement& e) {
  NodeId id = enter(DesktopOp::getValue, &e);
  std::lock_guard<std::mutex> guard(mutex_);
  const ElementSpec& spec = nodes_[static_cast<std::size_t>(id)].spec;
  return spec.value.value_or(spec.name);
}

std::string ScriptedDesktop::shownItem(const AutomationElement& e) {
  NodeId id = enter(DesktopOp::shownItem, &e);
  std::lock_guard<std::mutex> guard(mutex_);
  for (NodeId child : children_[static_cast<std::size_t>(id)]) {
    const Node& node = nodes_[static_cast<std::size_t>(child)];
    if (node.exists && node.spec.selected) return node.spec.name;
  }
  return nodes_[static_cast<std::size_t>(id)].spec.value.value_or("");
}

void ScriptedDesktop::selectItem(const AutomationElement& e, const std::string& item) {
  NodeId id = enter(DesktopOp::selectItem, &e);
  std::lock_guard<std::mutex> guard(mutex_);
  NodeId chosen = -1;
  for (NodeId child : children_[static_cast<std::size_t>(id)]) {
    Node& node = nodes_[static_cast<std::size_t>(child)];
    if (node.exists && node.spec.name == item && chosen < 0) chosen = child;
  }
  if (chosen < 0) throw PlatformError("the list has no item of that name");
  for (NodeId child : children_[static_cast<std::size_t>(id)])
    nodes_[static_cast<std::size_t>(child)].spec.selected = child == chosen;
  nodes_[static_cast<std::size_t>(id)].spec.value = item;
}

ElementSpec elementSpec(std::string name, std::string className, std::string automationId,
                        std::string controlTypeName, ScriptedRect rectangle) {
  ElementSpec e;
  e.name = std::move(name);
  e.className = std::move(className);
  e.automationId = std::move(automationId);
  e.controlTypeName = std::move(controlTypeName);
  e.rectangle = rectangle;
  return e;
}

ElementSpec selectorSpec(std::string name, std::string className, std::string controlTypeName) {
  ElementSpec e;
  e.name = std::move(name);
  e.className = std::move(className);
  e.controlTypeName = std::move(controlTypeName);
  e.searchDepth = 1;
  return e;
}

SampleScene addSampleScene(ScriptedDesktop& desktop) {
  SampleScene scene{};
  ElementSpec window = elementSpec("Editor", "EditorFrame", "", "Window", {100, 100, 900, 700});
  window.nativeWindowHandle = 4242;
  window.executable = "C:\\Apps\\editor.exe";
  scene.window = desktop.add(desktop.root(), window);
  scene.pane = desktop.add(scene.window, elementSpec("Body", "BodyPane", "body", "Pane", {110, 140, 890, 690}));
  scene.button = desktop.add(scene.pane, elementSpec("OK", "Button", "okButton", "Button", {200, 600, 310, 622}));
  scene.edit = desktop.add(scene.pane, elementSpec("Field", "Edit", "field", "Edit", {200, 200, 350, 240}));
  return scene;
}

}  // namespace rec
