#include "tests/windows/uia_double/uia_double.h"

#include <algorithm>

#include <atomic>
#include <cstdio>
#include <set>

#include "platform/windows/uia_patterns.h"
#include "tests/windows/uia_double/not_implemented.h"

namespace rec::test {
namespace {

constexpr HRESULT uiaTimeout = static_cast<HRESULT>(0x80131505L);
constexpr HRESULT elementNotAvailable = static_cast<HRESULT>(0x80040201L);  // UIA_E_ELEMENTNOTAVAILABLE

std::atomic<long> live{0};

// The stand-in notes each hang it waits out, with the time-out in force, in the file that
// RECORDER_STANDIN_LOG names: the end-to-end test reads which bound held.
void noteWaitedHang(DWORD timeout) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"RECORDER_STANDIN_LOG", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  char line[32];
  const int size = std::snprintf(line, sizeof line, "hang %lu\n", static_cast<unsigned long>(timeout));
  DWORD written = 0;
  if (size > 0) WriteFile(file, line, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
}

// Reference counting and the live count for every object of the double.
template <class Base>
class Counted : public Base {
 public:
  Counted() { ++live; }
  virtual ~Counted() { --live; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  HRESULT answer(void* self, void** out) {
    *out = self;
    AddRef();
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

HRESULT text(const std::wstring& value, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

enum class View { raw, control };

class DoubleCondition final : public Counted<IUIAutomationCondition> {
 public:
  explicit DoubleCondition(View view) : view(view) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IUIAutomationCondition)) return answer(this, out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  const View view;
};

class DoubleCacheRequest final : public Counted<NotImplementedCacheRequest> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IUIAutomationCacheRequest)) return answer(this, out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE AddProperty(PROPERTYID property) override {
    properties.insert(property);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TreeScope(TreeScope* out) override { return out ? (*out = scope, S_OK) : E_POINTER; }
  HRESULT STDMETHODCALLTYPE put_TreeScope(TreeScope value) override {
    // UI Automation caches only downwards.
    if (value & (TreeScope_Parent | TreeScope_Ancestors)) return E_INVALIDARG;
    scope = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TreeFilter(IUIAutomationCondition** out) override {
    if (!out) return E_POINTER;
    *out = new DoubleCondition(filter);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TreeFilter(IUIAutomationCondition* condition) override {
    auto* ours = dynamic_cast<DoubleCondition*>(condition);
    if (!ours) return E_INVALIDARG;
    filter = ours->view;
    return S_OK;
  }

  std::set<PROPERTYID> properties;
  TreeScope scope = TreeScope_Element;
  View filter = View::control;  // UI Automation's default
};

class DoubleAutomation;

class DoubleElement final : public Counted<NotImplementedElement> {
 public:
  DoubleElement(DoubleAutomation* owner, DoubleTree::Node node);
  ~DoubleElement() override;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IUIAutomationElement)) return answer(this, out);
    // Free-threaded, as UI Automation's client objects are: any thread may call it.
    if (iid == IID_IMarshal && freeThreaded_) return freeThreaded_->QueryInterface(iid, out);
    *out = nullptr;
    return E_NOINTERFACE;
  }

  // Cached reads: only what the request asked for, of an element inside its filter.
  HRESULT STDMETHODCALLTYPE get_CachedName(BSTR* out) override {
    return cached(UIA_NamePropertyId) ? text(snapshot.name, out) : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_CachedClassName(BSTR* out) override {
    return cached(UIA_ClassNamePropertyId) ? text(snapshot.className, out) : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_CachedAutomationId(BSTR* out) override {
    return cached(UIA_AutomationIdPropertyId) ? text(snapshot.automationId, out) : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_CachedControlType(CONTROLTYPEID* out) override {
    if (!cached(UIA_ControlTypePropertyId)) return E_INVALIDARG;
    return out ? (*out = snapshot.controlType, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE get_CachedNativeWindowHandle(UIA_HWND* out) override {
    if (!cached(UIA_NativeWindowHandlePropertyId)) return E_INVALIDARG;
    return out ? (*out = reinterpret_cast<UIA_HWND>(snapshot.window), S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE get_CachedBoundingRectangle(RECT* out) override {
    if (!cached(UIA_BoundingRectanglePropertyId)) return E_INVALIDARG;
    return out ? (*out = snapshot.rectangle, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE get_CachedProcessId(int* out) override {
    if (!cached(UIA_ProcessIdPropertyId)) return E_INVALIDARG;
    return out ? (*out = snapshot.processId, S_OK) : E_POINTER;
  }

  // Current reads ask the tree now.
  HRESULT STDMETHODCALLTYPE get_CurrentName(BSTR* out) override {
    ElementValues v;
    const HRESULT hr = current(v);
    return FAILED(hr) ? hr : text(v.name, out);
  }
  HRESULT STDMETHODCALLTYPE get_CurrentProcessId(int* out) override {
    ElementValues v;
    const HRESULT hr = current(v);
    return FAILED(hr) ? hr : (out ? (*out = v.processId, S_OK) : E_POINTER);
  }
  HRESULT STDMETHODCALLTYPE get_CurrentBoundingRectangle(RECT* out) override {
    ElementValues v;
    const HRESULT hr = current(v);
    return FAILED(hr) ? hr : (out ? (*out = v.rectangle, S_OK) : E_POINTER);
  }
  HRESULT STDMETHODCALLTYPE get_CurrentNativeWindowHandle(UIA_HWND* out) override {
    ElementValues v;
    const HRESULT hr = current(v);
    return FAILED(hr) ? hr : (out ? (*out = reinterpret_cast<UIA_HWND>(v.window), S_OK) : E_POINTER);
  }
  HRESULT STDMETHODCALLTYPE SetFocus() override;
  HRESULT STDMETHODCALLTYPE GetCurrentPatternAs(PATTERNID id, REFIID iid, void** out) override;
  HRESULT STDMETHODCALLTYPE GetCurrentPattern(PATTERNID id, IUnknown** out) override {
    return GetCurrentPatternAs(id, __uuidof(IUnknown), reinterpret_cast<void**>(out));
  }

  HRESULT current(ElementValues& values);

  DoubleAutomation* owner;
  const DoubleTree::Node node;
  std::set<PROPERTYID> properties;  // cached ones
  ElementValues snapshot;

 private:
  bool cached(PROPERTYID property) const { return properties.count(property) != 0; }
  IUnknown* freeThreaded_ = nullptr;
};

class DoubleWalker;

class DoubleAutomation final : public Counted<NotImplementedAutomation> {
 public:
  DoubleAutomation(std::shared_ptr<DoubleTree> tree, bool eight, bool waitOutHangs)
      : tree(std::move(tree)), eight_(eight), waitOutHangs_(waitOutHangs) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IUIAutomation)) return answer(static_cast<IUIAutomation*>(this), out);
    if (iid == __uuidof(IUIAutomation2) && eight_) return answer(static_cast<IUIAutomation2*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
  }

  // How a call of the double goes: the injected failure first, then the tree.
  HRESULT guard(Call call, DoubleTree::Node node) {
    const HRESULT hr = tree->injected(call, node);
    if (hr == hangs) {
      {
        std::lock_guard lock(doubleLog().mutex);
        doubleLog().hangTimeouts.push_back(transactionTimeout_);
      }
      if (waitOutHangs_) {
        noteWaitedHang(transactionTimeout_);
        Sleep(transactionTimeout_);
      }
      return uiaTimeout;
    }
    return hr;
  }

  HRESULT element(DoubleTree::Node node, IUIAutomationCacheRequest* request, IUIAutomationElement** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (node == 0) return S_OK;
    auto* element = new DoubleElement(this, node);
    if (request) {
      auto* ours = dynamic_cast<DoubleCacheRequest*>(request);
      HRESULT hr = ours ? guard(Call::buildCache, node) : E_INVALIDARG;
      if (SUCCEEDED(hr)) hr = tree->values(node, element->snapshot);
      if (FAILED(hr)) {
        element->Release();
        return hr;
      }
      const bool inFilter = ours->filter == View::raw || element->snapshot.inControlView;
      if (inFilter && (ours->scope & TreeScope_Element)) element->properties = ours->properties;
    }
    *out = element;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE CompareElements(IUIAutomationElement* a, IUIAutomationElement* b, BOOL* same) override {
    auto* x = dynamic_cast<DoubleElement*>(a);
    auto* y = dynamic_cast<DoubleElement*>(b);
    if (!x || !y || !same) return E_INVALIDARG;
    HRESULT hr = guard(Call::compare, x->node);
    if (SUCCEEDED(hr)) hr = guard(Call::compare, y->node);
    if (FAILED(hr)) return hr;
    *same = x->node == y->node;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRootElement(IUIAutomationElement** out) override {
    return GetRootElementBuildCache(nullptr, out);
  }
  HRESULT STDMETHODCALLTYPE GetRootElementBuildCache(IUIAutomationCacheRequest* request, IUIAutomationElement** out) override {
    DoubleTree::Node node = 0;
    HRESULT hr = tree->atPoint(POINT{-100000, -100000}, node);  // nowhere: the root
    for (DoubleTree::Node up = node; SUCCEEDED(hr) && up; hr = tree->parent(node, up)) node = up;
    return FAILED(hr) ? hr : element(node, request, out);
  }
  HRESULT STDMETHODCALLTYPE ElementFromPoint(POINT point, IUIAutomationElement** out) override {
    return ElementFromPointBuildCache(point, nullptr, out);
  }
  HRESULT STDMETHODCALLTYPE ElementFromPointBuildCache(POINT point, IUIAutomationCacheRequest* request,
                                                       IUIAutomationElement** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    DoubleTree::Node node = 0;
    HRESULT hr = tree->atPoint(point, node);
    if (SUCCEEDED(hr)) hr = guard(Call::elementFromPoint, node);
    return FAILED(hr) ? hr : element(node, request, out);
  }
  HRESULT STDMETHODCALLTYPE CreateCacheRequest(IUIAutomationCacheRequest** out) override {
    return out ? (*out = new DoubleCacheRequest, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE get_RawViewWalker(IUIAutomationTreeWalker** out) override;
  HRESULT STDMETHODCALLTYPE get_ControlViewWalker(IUIAutomationTreeWalker** out) override;
  HRESULT STDMETHODCALLTYPE get_RawViewCondition(IUIAutomationCondition** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    const HRESULT hr = guard(Call::automation, 0);
    return FAILED(hr) ? hr : (*out = new DoubleCondition(View::raw), S_OK);
  }
  HRESULT STDMETHODCALLTYPE get_ControlViewCondition(IUIAutomationCondition** out) override {
    return out ? (*out = new DoubleCondition(View::control), S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE CreateTrueCondition(IUIAutomationCondition** out) override {
    return get_RawViewCondition(out);
  }

  HRESULT STDMETHODCALLTYPE get_ConnectionTimeout(DWORD* out) override {
    return out ? (*out = connectionTimeout_, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE put_ConnectionTimeout(DWORD value) override {
    connectionTimeout_ = value;
    std::lock_guard lock(doubleLog().mutex);
    doubleLog().connectionTimeout = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TransactionTimeout(DWORD* out) override {
    return out ? (*out = transactionTimeout_, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE put_TransactionTimeout(DWORD value) override {
    transactionTimeout_ = value;
    std::lock_guard lock(doubleLog().mutex);
    doubleLog().transactionTimeout = value;
    return S_OK;
  }

  const std::shared_ptr<DoubleTree> tree;

 private:
  const bool eight_;
  const bool waitOutHangs_;
  DWORD connectionTimeout_ = defaultConnectionTimeout;
  DWORD transactionTimeout_ = defaultTransactionTimeout;
};

DoubleElement::DoubleElement(DoubleAutomation* owner, DoubleTree::Node node) : owner(owner), node(node) {
  owner->AddRef();
  if (FAILED(CoCreateFreeThreadedMarshaler(this, &freeThreaded_))) freeThreaded_ = nullptr;
}
DoubleElement::~DoubleElement() {
  if (freeThreaded_) freeThreaded_->Release();
  owner->Release();
}

HRESULT DoubleElement::current(ElementValues& values) {
  const HRESULT hr = owner->guard(Call::currentRead, node);
  return FAILED(hr) ? hr : owner->tree->values(node, values);
}

HRESULT STDMETHODCALLTYPE DoubleElement::SetFocus() {
  const HRESULT hr = owner->guard(Call::setFocus, node);
  return FAILED(hr) ? hr : owner->tree->setFocus(node);
}

// The elements of a selection, taken when it was asked for.
class DoubleElementArray final : public Counted<IUIAutomationElementArray> {
 public:
  ~DoubleElementArray() override {
    for (IUIAutomationElement* element : elements) element->Release();
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IUIAutomationElementArray)) return answer(this, out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE get_Length(int* out) override {
    return out ? (*out = static_cast<int>(elements.size()), S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE GetElement(int index, IUIAutomationElement** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index < 0 || static_cast<std::size_t>(index) >= elements.size()) return E_INVALIDARG;
    *out = elements[static_cast<std::size_t>(index)];
    (*out)->AddRef();
    return S_OK;
  }
  std::vector<IUIAutomationElement*> elements;
};

// Here rather than beside the other patterns: it answers elements of the automation object.
class DoubleSelection final : public Counted<IUIAutomationSelectionPattern> {
 public:
  DoubleSelection(DoubleAutomation* owner, DoubleTree::Node node) : owner_(owner), node_(node) { owner_->AddRef(); }
  ~DoubleSelection() override { owner_->Release(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IUIAutomationSelectionPattern)) return answer(this, out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE GetCurrentSelection(IUIAutomationElementArray** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::vector<DoubleTree::Node> chosen;
    HRESULT hr = owner_->guard(Call::pattern, node_);
    if (SUCCEEDED(hr)) hr = owner_->tree->selection(node_, chosen);
    if (FAILED(hr)) return hr;
    auto* array = new DoubleElementArray;
    for (const DoubleTree::Node item : chosen) {
      IUIAutomationElement* element = nullptr;
      hr = owner_->element(item, nullptr, &element);
      if (FAILED(hr)) {
        array->Release();
        return hr;
      }
      if (element) array->elements.push_back(element);
    }
    *out = array;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CurrentCanSelectMultiple(BOOL* out) override {
    return out ? (*out = FALSE, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE get_CurrentIsSelectionRequired(BOOL* out) override {
    return out ? (*out = FALSE, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE GetCachedSelection(IUIAutomationElementArray**) override { return E_INVALIDARG; }
  HRESULT STDMETHODCALLTYPE get_CachedCanSelectMultiple(BOOL*) override { return E_INVALIDARG; }
  HRESULT STDMETHODCALLTYPE get_CachedIsSelectionRequired(BOOL*) override { return E_INVALIDARG; }

 private:
  DoubleAutomation* const owner_;
  const DoubleTree::Node node_;
};

HRESULT STDMETHODCALLTYPE DoubleElement::GetCurrentPatternAs(PATTERNID id, REFIID iid, void** out) {
  const HRESULT hr = owner->guard(Call::pattern, node);
  if (FAILED(hr)) {
    if (out) *out = nullptr;
    return hr;
  }
  if (id == UIA_SelectionPatternId) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(owner->tree->patterns(node) & selectionPattern)) return S_OK;
    auto* selection = new DoubleSelection(owner, node);
    const HRESULT asked = selection->QueryInterface(iid, out);
    selection->Release();
    return asked;
  }
  return doublePattern(owner->tree, node, id, iid, out);
}

class DoubleWalker final : public Counted<NotImplementedTreeWalker> {
 public:
  DoubleWalker(DoubleAutomation* owner, View view) : owner_(owner), view_(view) { owner_->AddRef(); }
  ~DoubleWalker() override { owner_->Release(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IUIAutomationTreeWalker)) return answer(this, out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE GetParentElement(IUIAutomationElement* of, IUIAutomationElement** out) override {
    return GetParentElementBuildCache(of, nullptr, out);
  }
  HRESULT STDMETHODCALLTYPE GetParentElementBuildCache(IUIAutomationElement* of, IUIAutomationCacheRequest* request,
                                                       IUIAutomationElement** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto* element = dynamic_cast<DoubleElement*>(of);
    if (!element) return E_INVALIDARG;
    HRESULT hr = owner_->guard(Call::parent, element->node);
    DoubleTree::Node node = element->node;
    for (;;) {
      if (SUCCEEDED(hr)) hr = owner_->tree->parent(node, node);
      if (FAILED(hr) || node == 0 || view_ == View::raw) break;
      ElementValues values;
      hr = owner_->tree->values(node, values);
      if (SUCCEEDED(hr) && values.inControlView) break;
    }
    return FAILED(hr) ? hr : owner_->element(node, request, out);
  }

  HRESULT STDMETHODCALLTYPE GetFirstChildElement(IUIAutomationElement* of, IUIAutomationElement** out) override {
    return GetFirstChildElementBuildCache(of, nullptr, out);
  }
  HRESULT STDMETHODCALLTYPE GetFirstChildElementBuildCache(IUIAutomationElement* of, IUIAutomationCacheRequest* request,
                                                           IUIAutomationElement** out) override {
    return sibling(of, request, out, true);
  }
  HRESULT STDMETHODCALLTYPE GetNextSiblingElement(IUIAutomationElement* of, IUIAutomationElement** out) override {
    return GetNextSiblingElementBuildCache(of, nullptr, out);
  }
  HRESULT STDMETHODCALLTYPE GetNextSiblingElementBuildCache(IUIAutomationElement* of, IUIAutomationCacheRequest* request,
                                                            IUIAutomationElement** out) override {
    return sibling(of, request, out, false);
  }

 private:
  // The first child of `of`, or the child after it under its parent; none is S_OK with
  // no element, as UI Automation answers. The raw view only.
  HRESULT sibling(IUIAutomationElement* of, IUIAutomationCacheRequest* request, IUIAutomationElement** out,
                  bool firstChild) {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto* element = dynamic_cast<DoubleElement*>(of);
    if (!element) return E_INVALIDARG;
    if (view_ != View::raw) return E_NOTIMPL;
    // The children are the parent's to tell: a sibling is asked of the parent, not of
    // the element (whose application may hang while its parent's answers).
    DoubleTree::Node parent = element->node;
    HRESULT hr = firstChild ? S_OK : owner_->tree->parent(element->node, parent);
    if (SUCCEEDED(hr) && parent != 0) hr = owner_->guard(Call::children, parent);
    std::vector<DoubleTree::Node> children;
    if (SUCCEEDED(hr)) hr = parent == 0 ? S_OK : owner_->tree->children(parent, children);
    if (FAILED(hr)) return hr;
    auto next = children.begin();
    if (!firstChild) {
      // One no longer among them (hidden meanwhile) has left the tree: it answers as a
      // gone element, never as the last child, which would cut the listing short.
      next = std::find(children.begin(), children.end(), element->node);
      if (next == children.end()) return elementNotAvailable;
      ++next;
    }
    return next == children.end() ? S_OK : owner_->element(*next, request, out);
  }

  DoubleAutomation* owner_;
  const View view_;
};

HRESULT STDMETHODCALLTYPE DoubleAutomation::get_RawViewWalker(IUIAutomationTreeWalker** out) {
  return out ? (*out = new DoubleWalker(this, View::raw), S_OK) : E_POINTER;
}
HRESULT STDMETHODCALLTYPE DoubleAutomation::get_ControlViewWalker(IUIAutomationTreeWalker** out) {
  return out ? (*out = new DoubleWalker(this, View::control), S_OK) : E_POINTER;
}

class DoubleFactory final : public Counted<IClassFactory> {
 public:
  DoubleFactory(std::shared_ptr<DoubleTree> tree, bool eight, bool waitOutHangs)
      : tree_(std::move(tree)), eight_(eight), waitOutHangs_(waitOutHangs) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IClassFactory)) return answer(this, out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* automation = new DoubleAutomation(tree_, eight_, waitOutHangs_);
    const HRESULT hr = automation->QueryInterface(iid, out);
    automation->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  std::shared_ptr<DoubleTree> tree_;
  const bool eight_;
  const bool waitOutHangs_;
};

}  // namespace

DoubleLog& doubleLog() {
  static DoubleLog log;
  return log;
}

long liveDoubleObjects() { return live.load(); }

IClassFactory* newDoubleFactory(std::shared_ptr<DoubleTree> tree, bool eight, bool waitOutHangs) {
  return new DoubleFactory(std::move(tree), eight, waitOutHangs);
}

RegisteredDouble::RegisteredDouble(std::shared_ptr<DoubleTree> tree, bool withEight) {
  const std::pair<CLSID, bool> classes[] = {{__uuidof(CUIAutomation8), true}, {__uuidof(CUIAutomation), false}};
  for (const auto& [clsid, eight] : classes) {
    if (eight && !withEight) continue;
    IClassFactory* factory = newDoubleFactory(tree, eight);
    DWORD cookie = 0;
    if (SUCCEEDED(CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie)))
      cookies_.push_back(cookie);
    factory->Release();
  }
}

RegisteredDouble::~RegisteredDouble() {
  for (const DWORD cookie : cookies_) CoRevokeClassObject(cookie);
}

}  // namespace rec::test
