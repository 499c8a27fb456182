#pragma once
// A desktop for benchmarks whose operations cost next to nothing: a fixed tree of
// root > window > pane > N elements, no call log, and element images decoded beforehand
// from PNG bytes, each held once however many elements show it (each capture copies its
// pixels, as reading the screen would).
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "image/decode/png_decode.h"
#include "image/image.h"
#include "platform/desktop_automation.h"

namespace rec {

struct BenchNode final : ElementHandle {
  int id = 0;
  int parent = -1;  // -1: the root
  int depth = 0;
  std::string name, className, controlType;
  std::shared_ptr<const Image> image;
};

class BenchDesktop final : public DesktopAutomation {
 public:
  // Elements 0..count-1 sit in one pane of one window; element i's image is images[i % n].
  BenchDesktop(int count, const std::vector<std::string>& images) {
    std::vector<std::shared_ptr<const Image>> pixels;
    for (const std::string& png : images) {
      pixels.push_back(std::make_shared<const Image>(decodePng(png)));
      pictureBytes_ += pixels.back()->rgba.size();
    }
    add(-1, "Desktop 1", "#32769", "Pane", {});
    add(0, "Orders - Caf\xc3\xa9", "OrdersForm", "Window", {});
    add(1, "Details", "GroupBox", "Group", {});
    for (int i = 0; i < count; ++i)
      add(2, "OK " + std::to_string(i), "Button", "Button", pixels[static_cast<std::size_t>(i) % pixels.size()]);
    pointAt(0);
  }
  void pointAt(int element) { pointer_.store(element + 3); }
  // The decoded pictures' pixels that this desktop holds.
  [[nodiscard]] std::size_t pictureBytes() const { return pictureBytes_; }

  AutomationElement elementUnderPointer() override { return nodes_[static_cast<std::size_t>(pointer_.load())]; }
  bool isSameElement(const AutomationElement& a, const AutomationElement& b) override { return a == b; }
  AutomationElement parentElement(const AutomationElement& e) override {
    const int parent = node(e).parent;
    return parent < 0 ? nullptr : nodes_[static_cast<std::size_t>(parent)];
  }
  std::vector<AutomationElement> childElements(const AutomationElement& e) override {
    std::vector<AutomationElement> out;
    const int id = node(e).id;
    for (const auto& n : nodes_)
      if (n->parent == id) out.push_back(n);
    return out;
  }
  std::string name(const AutomationElement& e) override { return node(e).name; }
  std::string className(const AutomationElement& e) override { return node(e).className; }
  std::string automationId(const AutomationElement& e) override { return "id" + std::to_string(node(e).id); }
  std::string controlTypeName(const AutomationElement& e) override { return node(e).controlType; }
  std::int64_t searchDepth(const AutomationElement& e) override { return node(e).depth; }
  std::int64_t nativeWindowHandle(const AutomationElement& e) override { return node(e).id == 1 ? 132450 : 0; }
  std::string boundingRectangle(const AutomationElement&) override { return "(110, 220, 510, 520)"; }
  std::string elementHandle(const AutomationElement&, std::int64_t) override { return "132450"; }
  Image captureElementImage(const AutomationElement& e) override {
    const BenchNode& n = node(e);
    return n.image ? *n.image : Image{};
  }
  bool focusElement(const AutomationElement&) override { return true; }
  void drawOutline(const AutomationElement&) override {}
  bool elementExists(const AutomationElement&) override { return true; }
  std::string getExecutable(const AutomationElement&) override { return "C:\\Program Files\\Orders\\orders.exe"; }

 private:
  void add(int parent, std::string name, std::string cls, std::string type, std::shared_ptr<const Image> image) {
    auto n = std::make_shared<BenchNode>();
    n->id = static_cast<int>(nodes_.size());
    n->parent = parent;
    n->depth = parent < 0 ? 0 : nodes_[static_cast<std::size_t>(parent)]->depth + 1;
    n->name = std::move(name);
    n->className = std::move(cls);
    n->controlType = std::move(type);
    n->image = std::move(image);
    nodes_.push_back(std::move(n));
  }
  static const BenchNode& node(const AutomationElement& e) {
    if (!e) throw PlatformError("no element");
    return static_cast<const BenchNode&>(*e);
  }

  std::vector<std::shared_ptr<BenchNode>> nodes_;
  std::atomic<int> pointer_{3};
  std::size_t pictureBytes_ = 0;
};

}  // namespace rec
