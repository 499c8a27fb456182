#pragma once
// The UI Automation double's tree over the real Win32 windows: one element per window,
// the desktop window as the root.
#include "tests/windows/uia_double/uia_double.h"

namespace rec::test {

class WindowTree : public DoubleTree {
 public:
  HRESULT atPoint(POINT point, Node& node) override;
  HRESULT parent(Node node, Node& parent) override;
  // Child windows in Z order; under the desktop only the visible top-level windows.
  HRESULT children(Node node, std::vector<Node>& children) override;
  HRESULT values(Node node, ElementValues& values) override;
  HRESULT setFocus(Node node) override;
  // A call on a window whose thread does not answer hangs, as it would in UI Automation.
  HRESULT injected(Call call, Node node) override;

  // What UI Automation's Win32 proxies give: Value over an Edit (its text) and a
  // ComboBox (its chosen item's), Text over a multi-line Edit, Invoke over a Button,
  // ExpandCollapse over a ComboBox, Selection over a ListBox (its chosen item) and
  // SelectionItem over its items.
  unsigned patterns(Node node) override;
  HRESULT value(Node node, std::wstring& value, bool& readOnly) override;
  HRESULT setValue(Node node, const std::wstring& value) override;
  HRESULT invoke(Node node) override;
  HRESULT expand(Node node, bool open) override;
  HRESULT expanded(Node node, bool& open) override;
  HRESULT select(Node node) override;
  HRESULT selected(Node node, bool& chosen) override;
  HRESULT selection(Node node, std::vector<Node>& chosen) override;
  HRESULT documentText(Node node, std::wstring& text) override;
};

}  // namespace rec::test
