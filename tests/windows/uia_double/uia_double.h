#pragma once
// A UI Automation client double: IUIAutomation(2), IUIAutomationElement,
// IUIAutomationCacheRequest and IUIAutomationTreeWalker over a tree that a test scripts
// or that mirrors the real Win32 windows. It keeps UI Automation's documented cache
// rules: a cached read answers only for a property the request asked for and only for
// an element inside the request's tree filter; any other cached read is E_INVALIDARG.
#include <windows.h>
#include <uiautomationclient.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rec::test {

// The calls of the double that a tree can make fail, per element; `automation` is the
// automation object's own (its conditions, node 0), as when its process has ended.
enum class Call { elementFromPoint, compare, parent, buildCache, currentRead, setFocus, children, pattern, automation };

// The control patterns a node may have, a bit each.
enum Pattern : unsigned {
  valuePattern = 1,
  invokePattern = 2,
  expandCollapsePattern = 4,
  selectionItemPattern = 8,
  textPattern = 16,
  selectionPattern = 32,
};

// What a tree answers for an injected hang: the double then answers UIA_E_TIMEOUT, as
// UI Automation does once the transaction time-out in force has passed, and notes that
// time-out; it waits it out only when its factory says so (the stand-in over the real
// windows), so that the tests in-process stay quick.
constexpr HRESULT hangs = static_cast<HRESULT>(0x8FFF0001L);

struct ElementValues {
  std::wstring name;
  std::wstring className;
  std::wstring automationId;
  CONTROLTYPEID controlType = UIA_PaneControlTypeId;
  std::intptr_t window = 0;
  RECT rectangle{};
  int processId = 0;
  bool inControlView = true;  // false: only the raw view shows it
};

// The tree behind the double. A node is an opaque non-zero number; 0 is none.
class DoubleTree {
 public:
  using Node = std::uintptr_t;
  virtual ~DoubleTree() = default;
  virtual HRESULT atPoint(POINT point, Node& node) = 0;
  // 0 for the root.
  virtual HRESULT parent(Node node, Node& parent) = 0;
  // The raw view's children in order; a tree without them answers E_NOTIMPL.
  virtual HRESULT children(Node node, std::vector<Node>& children) {
    (void)node;
    children.clear();
    return E_NOTIMPL;
  }
  // The node's values now; fails as UI Automation does for a gone element.
  virtual HRESULT values(Node node, ElementValues& values) = 0;
  virtual HRESULT setFocus(Node node) = 0;
  // The failure injected for `call` on `node`: S_OK for none, `hangs`, or a code.
  virtual HRESULT injected(Call call, Node node) { return S_OK; }

  // The node's control patterns (Pattern bits) and what their calls do; a pattern's
  // calls go through injected(Call::pattern) first.
  virtual unsigned patterns(Node node) {
    (void)node;
    return 0;
  }
  virtual HRESULT value(Node node, std::wstring& value, bool& readOnly) {
    (void)node, (void)value, (void)readOnly;
    return E_NOTIMPL;
  }
  virtual HRESULT setValue(Node node, const std::wstring& value) {
    (void)node, (void)value;
    return E_NOTIMPL;
  }
  virtual HRESULT invoke(Node node) {
    (void)node;
    return E_NOTIMPL;
  }
  virtual HRESULT expand(Node node, bool open) {
    (void)node, (void)open;
    return E_NOTIMPL;
  }
  virtual HRESULT expanded(Node node, bool& open) {
    (void)node, (void)open;
    return E_NOTIMPL;
  }
  virtual HRESULT select(Node node) {
    (void)node;
    return E_NOTIMPL;
  }
  virtual HRESULT selected(Node node, bool& chosen) {
    (void)node, (void)chosen;
    return E_NOTIMPL;
  }
  // The Selection pattern's current selection, in order.
  virtual HRESULT selection(Node node, std::vector<Node>& chosen) {
    (void)node, (void)chosen;
    return E_NOTIMPL;
  }
  // The whole text of the Text pattern's document range.
  virtual HRESULT documentText(Node node, std::wstring& text) {
    (void)node, (void)text;
    return E_NOTIMPL;
  }
};

// A pattern object of the node for GetCurrentPattern(As): S_OK with none where the node
// lacks the pattern, as UI Automation answers.
HRESULT doublePattern(std::shared_ptr<DoubleTree> tree, DoubleTree::Node node, PATTERNID id, REFIID iid,
                      void** out);

// What the double saw, for the tests to check.
struct DoubleLog {
  std::mutex mutex;
  DWORD connectionTimeout = 0;   // as last set through IUIAutomation2
  DWORD transactionTimeout = 0;
  std::vector<DWORD> hangTimeouts;  // the transaction time-out in force at each hang
};
DoubleLog& doubleLog();

// The double's COM objects alive now: automation, elements, requests, walkers,
// conditions and class factories. A test that leaks a reference leaves it above zero.
long liveDoubleObjects();

// UI Automation's documented defaults.
constexpr DWORD defaultConnectionTimeout = 2000;
constexpr DWORD defaultTransactionTimeout = 20000;

// A class factory of the double's automation object: CUIAutomation8's gives
// IUIAutomation2, CUIAutomation's does not.
IClassFactory* newDoubleFactory(std::shared_ptr<DoubleTree> tree, bool eight, bool waitOutHangs = false);

// Registers the double in-process for CUIAutomation8 (when `withEight`) and
// CUIAutomation for the scope of the object, on the calling thread's apartment.
class RegisteredDouble {
 public:
  explicit RegisteredDouble(std::shared_ptr<DoubleTree> tree, bool withEight = true);
  ~RegisteredDouble();
  RegisteredDouble(const RegisteredDouble&) = delete;
  RegisteredDouble& operator=(const RegisteredDouble&) = delete;

 private:
  std::vector<DWORD> cookies_;
};

}  // namespace rec::test
