// The double's control patterns: Value, Invoke, ExpandCollapse, SelectionItem and Text
// (its document range only), each a thin object over the tree's calls for one node;
// Selection is the element's own, in uia_double.cpp.
#include <atomic>
#include <memory>
#include <utility>

#include "platform/windows/uia_patterns.h"
#include "tests/windows/uia_double/uia_double.h"

namespace rec::test {
namespace {

constexpr HRESULT uiaTimeout = static_cast<HRESULT>(0x80131505L);

template <class Interface>
class PatternOf : public Interface {
 public:
  PatternOf(std::shared_ptr<DoubleTree> tree, DoubleTree::Node node) : tree(std::move(tree)), node(node) {}
  virtual ~PatternOf() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(Interface)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // The injected failure first, as every call of the double.
  HRESULT guarded() {
    const HRESULT hr = tree->injected(Call::pattern, node);
    return hr == hangs ? uiaTimeout : hr;
  }
  const std::shared_ptr<DoubleTree> tree;
  const DoubleTree::Node node;

 private:
  std::atomic<ULONG> refs_{1};
};

class ValueOf final : public PatternOf<IUIAutomationValuePattern> {
 public:
  using PatternOf::PatternOf;
  HRESULT STDMETHODCALLTYPE SetValue(BSTR value) override {
    HRESULT hr = guarded();
    return FAILED(hr) ? hr : tree->setValue(node, value ? std::wstring(value, SysStringLen(value)) : std::wstring());
  }
  HRESULT STDMETHODCALLTYPE get_CurrentValue(BSTR* out) override {
    if (!out) return E_POINTER;
    std::wstring value;
    bool readOnly = false;
    HRESULT hr = guarded();
    if (SUCCEEDED(hr)) hr = tree->value(node, value, readOnly);
    if (FAILED(hr)) return hr;
    *out = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_CurrentIsReadOnly(BOOL* out) override {
    if (!out) return E_POINTER;
    std::wstring value;
    bool readOnly = false;
    HRESULT hr = guarded();
    if (SUCCEEDED(hr)) hr = tree->value(node, value, readOnly);
    if (FAILED(hr)) return hr;
    *out = readOnly;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CachedValue(BSTR*) override { return E_INVALIDARG; }
  HRESULT STDMETHODCALLTYPE get_CachedIsReadOnly(BOOL*) override { return E_INVALIDARG; }
};

class InvokeOf final : public PatternOf<IUIAutomationInvokePattern> {
 public:
  using PatternOf::PatternOf;
  HRESULT STDMETHODCALLTYPE Invoke() override {
    HRESULT hr = guarded();
    return FAILED(hr) ? hr : tree->invoke(node);
  }
};

class ExpandCollapseOf final : public PatternOf<IUIAutomationExpandCollapsePattern> {
 public:
  using PatternOf::PatternOf;
  HRESULT STDMETHODCALLTYPE Expand() override { return change(true); }
  HRESULT STDMETHODCALLTYPE Collapse() override { return change(false); }
  HRESULT STDMETHODCALLTYPE get_CurrentExpandCollapseState(int* out) override {
    if (!out) return E_POINTER;
    bool open = false;
    HRESULT hr = guarded();
    if (SUCCEEDED(hr)) hr = tree->expanded(node, open);
    if (FAILED(hr)) return hr;
    *out = open ? 1 : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CachedExpandCollapseState(int*) override { return E_INVALIDARG; }

 private:
  HRESULT change(bool open) {
    HRESULT hr = guarded();
    return FAILED(hr) ? hr : tree->expand(node, open);
  }
};

class SelectionItemOf final : public PatternOf<IUIAutomationSelectionItemPattern> {
 public:
  using PatternOf::PatternOf;
  HRESULT STDMETHODCALLTYPE Select() override {
    HRESULT hr = guarded();
    return FAILED(hr) ? hr : tree->select(node);
  }
  HRESULT STDMETHODCALLTYPE AddToSelection() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveFromSelection() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CurrentIsSelected(BOOL* out) override {
    if (!out) return E_POINTER;
    bool chosen = false;
    HRESULT hr = guarded();
    if (SUCCEEDED(hr)) hr = tree->selected(node, chosen);
    if (FAILED(hr)) return hr;
    *out = chosen;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CurrentSelectionContainer(IUIAutomationElement**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CachedIsSelected(BOOL*) override { return E_INVALIDARG; }
  HRESULT STDMETHODCALLTYPE get_CachedSelectionContainer(IUIAutomationElement**) override { return E_INVALIDARG; }
};

// A range over the whole document, read when asked, as UI Automation's ranges are.
class DocumentRangeOf final : public PatternOf<IUIAutomationTextRange> {
 public:
  using PatternOf::PatternOf;
  HRESULT STDMETHODCALLTYPE Clone(IUIAutomationTextRange**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Compare(IUIAutomationTextRange*, BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CompareEndpoints(int, IUIAutomationTextRange*, int, int*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ExpandToEnclosingUnit(int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FindAttribute(int, VARIANT, BOOL, IUIAutomationTextRange**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FindText(BSTR, BOOL, BOOL, IUIAutomationTextRange**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAttributeValue(int, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetBoundingRectangles(SAFEARRAY**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetEnclosingElement(IUIAutomationElement**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetText(int maxLength, BSTR* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (maxLength < -1) return E_INVALIDARG;
    std::wstring text;
    HRESULT hr = guarded();
    if (SUCCEEDED(hr)) hr = tree->documentText(node, text);
    if (FAILED(hr)) return hr;
    if (maxLength >= 0 && text.size() > static_cast<std::size_t>(maxLength)) text.resize(static_cast<std::size_t>(maxLength));
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
  }
};

class TextOf final : public PatternOf<IUIAutomationTextPattern> {
 public:
  using PatternOf::PatternOf;
  HRESULT STDMETHODCALLTYPE RangeFromPoint(POINT, IUIAutomationTextRange**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RangeFromChild(IUIAutomationElement*, IUIAutomationTextRange**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetSelection(IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetVisibleRanges(IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DocumentRange(IUIAutomationTextRange** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    const HRESULT hr = guarded();
    if (FAILED(hr)) return hr;
    *out = new DocumentRangeOf(tree, node);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_SupportedTextSelection(int* out) override {
    if (!out) return E_POINTER;
    *out = 0;  // SupportedTextSelection_None
    return S_OK;
  }
};

template <class Object>
HRESULT give(std::shared_ptr<DoubleTree> tree, DoubleTree::Node node, REFIID iid, void** out) {
  auto* object = new Object(std::move(tree), node);
  const HRESULT hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

}  // namespace

HRESULT doublePattern(std::shared_ptr<DoubleTree> tree, DoubleTree::Node node, PATTERNID id, REFIID iid,
                      void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  const unsigned has = tree->patterns(node);
  switch (id) {
    case UIA_ValuePatternId: return has & valuePattern ? give<ValueOf>(tree, node, iid, out) : S_OK;
    case UIA_InvokePatternId: return has & invokePattern ? give<InvokeOf>(tree, node, iid, out) : S_OK;
    case UIA_ExpandCollapsePatternId:
      return has & expandCollapsePattern ? give<ExpandCollapseOf>(tree, node, iid, out) : S_OK;
    case UIA_SelectionItemPatternId:
      return has & selectionItemPattern ? give<SelectionItemOf>(tree, node, iid, out) : S_OK;
    case UIA_TextPatternId: return has & textPattern ? give<TextOf>(tree, node, iid, out) : S_OK;
    default: return S_OK;
  }
}

}  // namespace rec::test
