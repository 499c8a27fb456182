#pragma once
// A tree for the UI Automation double that a test writes node by node, with failures
// on demand per element and per call.
#include <map>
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
      if (nodes_[n - 1].parent == node && !nodes_[n - 1].gone) children.push_back(n);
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

 private:
  struct Entry {
    ElementValues values;
    Node parent;
    bool gone;
  };
  bool known(Node node) const { return node >= 1 && node <= nodes_.size() && !nodes_[node - 1].gone; }

  std::vector<Entry> nodes_;
  Node pointer_ = 0;
  std::map<std::pair<Call, Node>, HRESULT> failures_;
};

}  // namespace rec::test
