#pragma once
// A tree for the UI Automation double that a test writes node by node, with failures
// on demand per element and per call.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/windows/uia_double/uia_double.h"

namespace rec::test {

constexpr HRESULT elementNotAvailable = static_cast<HRESULT>(0x80040201L);

class ScriptedUiaTree : public DoubleTree {
 public:
  // Adds a node under `parent` (0: a root) and returns it.
  Node add(ElementValues values, Node parent = 0) {
    nodes_.push_back({std::move(values), parent, false});
    return nodes_.size();
  }
  void pointAt(Node node) { pointer_ = node; }
  // `call` on `node` answers `result` (`hangs` for a hang); node 0 means every node.
  void fail(Call call, Node node, HRESULT result) { failures_[{call, node}] = result; }
  // The node's application went away: it answers as a gone element does.
  void remove(Node node) { nodes_.at(node - 1).gone = true; }
  // The node's window was hidden: it still answers, but is no child of its parent now.
  void hide(Node node) { nodes_.at(node - 1).hidden = true; }
  std::vector<Node> focused;

  HRESULT atPoint(POINT, Node& node) override {
    node = pointer_;
    return S_OK;
  }
  HRESULT parent(Node node, Node& parent) override {
    if (!known(node)) return elementNotAvailable;
    parent = nodes_[node - 1].parent;
    return S_OK;
  }
  HRESULT children(Node node, std::vector<Node>& children) override {
    if (!known(node)) return elementNotAvailable;
    children.clear();
    for (Node n = 1; n <= nodes_.size(); ++n)
      if (nodes_[n - 1].parent == node && !nodes_[n - 1].gone && !nodes_[n - 1].hidden) children.push_back(n);
    return S_OK;
  }
  // Changes a node's values in place (a window renamed, say).
  void change(Node node, ElementValues values) { nodes_.at(node - 1).values = std::move(values); }
  HRESULT values(Node node, ElementValues& values) override {
    if (!known(node)) return elementNotAvailable;
    values = nodes_[node - 1].values;
    return S_OK;
  }
  HRESULT setFocus(Node node) override {
    if (!known(node)) return elementNotAvailable;
    focused.push_back(node);
    return S_OK;
  }
  HRESULT injected(Call call, Node node) override {
    for (const Node key : {node, Node{0}})
      if (auto it = failures_.find({call, key}); it != failures_.end()) return it->second;
    return S_OK;
  }

  // A node's control patterns (Pattern bits) and their state. Choosing an item selects
  // it alone among its siblings and makes it the value of its parent where that has one.
  struct Control {
    unsigned patterns = 0;
    std::wstring value;
    bool readOnly = false;
    bool open = false;
    bool selected = false;
    int invoked = 0;
    std::wstring document;  // the Text pattern's
  };
  std::map<Node, Control> controls;

  unsigned patterns(Node node) override {
    auto it = controls.find(node);
    return known(node) && it != controls.end() ? it->second.patterns : 0;
  }
  HRESULT value(Node node, std::wstring& value, bool& readOnly) override {
    if (!known(node)) return elementNotAvailable;
    value = controls[node].value;
    readOnly = controls[node].readOnly;
    return S_OK;
  }
  HRESULT setValue(Node node, const std::wstring& value) override {
    if (!known(node)) return elementNotAvailable;
    controls[node].value = value;
    return S_OK;
  }
  HRESULT invoke(Node node) override {
    if (!known(node)) return elementNotAvailable;
    ++controls[node].invoked;
    return S_OK;
  }
  HRESULT expand(Node node, bool open) override {
    if (!known(node)) return elementNotAvailable;
    controls[node].open = open;
    return S_OK;
  }
  HRESULT expanded(Node node, bool& open) override {
    if (!known(node)) return elementNotAvailable;
    open = controls[node].open;
    return S_OK;
  }
  HRESULT select(Node node) override {
    if (!known(node)) return elementNotAvailable;
    const Node parent = nodes_[node - 1].parent;
    for (Node n = 1; n <= nodes_.size(); ++n)
      if (nodes_[n - 1].parent == parent && controls.count(n)) controls[n].selected = n == node;
    if (controls.count(parent) && (controls[parent].patterns & valuePattern))
      controls[parent].value = nodes_[node - 1].values.name;
    return S_OK;
  }
  HRESULT selected(Node node, bool& chosen) override {
    if (!known(node)) return elementNotAvailable;
    chosen = controls[node].selected;
    return S_OK;
  }
  // The selected items among the node's children.
  HRESULT selection(Node node, std::vector<Node>& chosen) override {
    if (!known(node)) return elementNotAvailable;
    chosen.clear();
    for (Node n = 1; n <= nodes_.size(); ++n)
      if (nodes_[n - 1].parent == node && known(n) && controls.count(n) && controls[n].selected) chosen.push_back(n);
    return S_OK;
  }
  HRESULT documentText(Node node, std::wstring& text) override {
    if (!known(node)) return elementNotAvailable;
    text = controls[node].document;
    return S_OK;
  }

 private:
  struct Entry {
    ElementValues values;
    Node parent;
    bool gone;
    bool hidden = false;
  };
  bool known(Node node) const { return node >= 1 && node <= nodes_.size() && !nodes_[node - 1].gone; }

  std::vector<Entry> nodes_;
  Node pointer_ = 0;
  std::map<std::pair<Call, Node>, HRESULT> failures_;
};

}  // namespace rec::test
