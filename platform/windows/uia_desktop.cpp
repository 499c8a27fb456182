#include "platform/windows/uia_desktop.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <vector>

#include "image/image.h"
#include "platform/live_frame_look.h"
#include "platform/windows/element_presence.h"
#include "platform/windows/hung_processes.h"
#include "platform/windows/outline_window.h"
#include "platform/windows/process_integrity.h"
#include "platform/windows/process_path.h"
#include "platform/windows/screen_image.h"
#include "platform/windows/win_error.h"
#include "platform/windows/window_focus.h"

namespace rec {
namespace {

IUIAutomationElement* uia(const AutomationElement& e) {
  const auto* element = dynamic_cast<const UiaElement*>(e.get());
  if (!element || !element->get()) throw PlatformError("not a UI Automation element");
  return element->get();
}

std::string cachedText(HRESULT (STDMETHODCALLTYPE IUIAutomationElement::*read)(BSTR*),
                       IUIAutomationElement* element, const char* call) {
  Bstr text;
  checkHresult((element->*read)(text.out()), call);
  return text.utf8();
}

std::int64_t cachedHandle(IUIAutomationElement* element) {
  UIA_HWND handle = nullptr;
  checkHresult(element->get_CachedNativeWindowHandle(&handle),
               "IUIAutomationElement::get_CachedNativeWindowHandle");
  return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(handle));
}

// The parent's visible child windows with their processes, asked of the window manager
// (no message reaches them); the desktop's are the top-level windows. `visit` answers
// whether to go on.
template <typename Visit>
void forEachVisibleChildWindow(HWND parent, Visit visit) {
  if (!parent || !IsWindow(parent)) return;
  constexpr std::size_t kMaxWindows = 4096;
  std::size_t seen = 0;
  for (HWND child = GetWindow(parent, GW_CHILD); child && seen < kMaxWindows; child = GetWindow(child, GW_HWNDNEXT)) {
    ++seen;
    DWORD process = 0;
    if (!IsWindowVisible(child) || !GetWindowThreadProcessId(child, &process) || process == 0) continue;
    if (!visit(child, process)) return;
  }
}

bool childWindowCoolingDown(HWND parent) {
  if (!hungProcesses().anyCoolingDown()) return false;
  bool cooling = false;
  forEachVisibleChildWindow(parent, [&cooling](HWND, DWORD process) {
    cooling = hungProcesses().coolingDown(std::to_string(process));
    return !cooling;
  });
  return cooling;
}

// After a child's cache timed out: the processes of child windows that do not answer now
// begin their cool-down (the element that timed out cannot be asked which one it was).
void noteHungChildWindows(HWND parent) {
  forEachVisibleChildWindow(parent, [](HWND child, DWORD process) {
    const std::string key = std::to_string(process);
    if (hungProcesses().coolingDown(key)) return true;
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutW(child, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 100, &ignored) &&
        GetLastError() == ERROR_TIMEOUT)
      hungProcesses().timedOut(key);
    return true;
  });
}

// The transaction time-out cut for a while; the full one is back when the guard goes.
class TransactionBound {
 public:
  explicit TransactionBound(IUIAutomation2* timed) : timed_(timed) {}
  TransactionBound(const TransactionBound&) = delete;
  TransactionBound& operator=(const TransactionBound&) = delete;
  ~TransactionBound() {
    if (touched_) (void)timed_->put_TransactionTimeout(UiaDesktop::automationTimeoutMs);
  }
  // False without IUIAutomation2 or when the bound was refused.
  bool set(DWORD ms) {
    if (!timed_) return false;
    touched_ = true;
    on_ = SUCCEEDED(timed_->put_TransactionTimeout(ms));
    return on_;
  }
  [[nodiscard]] bool on() const { return on_; }

 private:
  IUIAutomation2* timed_;
  bool touched_ = false;
  bool on_ = false;
};

RECT cachedRectangle(IUIAutomationElement* element) {
  RECT r{};
  checkHresult(element->get_CachedBoundingRectangle(&r),
               "IUIAutomationElement::get_CachedBoundingRectangle");
  return r;
}

}  // namespace

void UiaDesktop::connect() {
  if (automation_) return;
  // Only CUIAutomation8 gives IUIAutomation2 and with it the time-outs; systems before
  // Windows 8 have the older class alone.
  ComPtr<IUIAutomation> automation;
  ComPtr<IUIAutomation2> timed;
  if (SUCCEEDED(CoCreateInstance(__uuidof(CUIAutomation8), nullptr, CLSCTX_INPROC_SERVER,
                                 IID_PPV_ARGS(&automation))) &&
      SUCCEEDED(automation.As(&timed))) {
    checkHresult(timed->put_ConnectionTimeout(automationTimeoutMs), "IUIAutomation2::put_ConnectionTimeout");
    checkHresult(timed->put_TransactionTimeout(automationTimeoutMs), "IUIAutomation2::put_TransactionTimeout");
  } else {
    automation.Reset();
    timed.Reset();
    checkHresult(CoCreateInstance(__uuidof(CUIAutomation), nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(&automation)),
                 "CoCreateInstance(CUIAutomation)");
  }
  ComPtr<IUIAutomationCacheRequest> request;
  checkHresult(automation->CreateCacheRequest(&request), "IUIAutomation::CreateCacheRequest");
  for (PROPERTYID property :
       {UIA_NamePropertyId, UIA_ClassNamePropertyId, UIA_AutomationIdPropertyId,
        UIA_ControlTypePropertyId, UIA_NativeWindowHandlePropertyId,
        UIA_BoundingRectanglePropertyId, UIA_ProcessIdPropertyId})
    checkHresult(request->AddProperty(property), "IUIAutomationCacheRequest::AddProperty");
  checkHresult(request->put_TreeScope(TreeScope_Element), "IUIAutomationCacheRequest::put_TreeScope");
  // The chain is walked in the raw view: with the default filter (the control view) an
  // element outside the control view would come back with nothing cached.
  ComPtr<IUIAutomationCondition> rawView;
  checkHresult(automation->get_RawViewCondition(&rawView), "IUIAutomation::get_RawViewCondition");
  checkHresult(request->put_TreeFilter(rawView.Get()), "IUIAutomationCacheRequest::put_TreeFilter");
  ComPtr<IUIAutomationTreeWalker> walker;
  checkHresult(automation->get_RawViewWalker(&walker), "IUIAutomation::get_RawViewWalker");
  automation_ = std::move(automation);
  timed_ = std::move(timed);
  cacheRequest_ = std::move(request);
  rawWalker_ = std::move(walker);
  ++generation_;
}

IUIAutomation& UiaDesktop::automation() {
  if (!automation_) {
    try {
      connect();
    } catch (const PlatformError&) {
      if (generation_ == 0) throw;
      throw DesktopConnectionLost(automationGoneText, automationBackText);
    }
  }
  return *automation_.Get();
}

IUIAutomationElement* UiaDesktop::reachable(const AutomationElement& e) const {
  IUIAutomationElement* element = uia(e);
  if (lost()) throw DesktopConnectionLost(automationGoneText, automationBackText);
  return element;
}

bool UiaDesktop::stale(const AutomationElement& e) const {
  const auto* element = dynamic_cast<const UiaElement*>(e.get());
  return !element || lost() || element->generation() != generation_;
}

void UiaDesktop::check(HRESULT hr, const char* call) {
  if (FAILED(hr) && isVanishedElement(hr) && automationGone())
    throw DesktopConnectionLost(automationGoneText, automationBackText);
  checkHresult(hr, call);
}

bool UiaDesktop::automationGone() {
  if (!automation_) return false;
  ComPtr<IUIAutomationCondition> condition;
  const HRESULT hr = automation_->get_RawViewCondition(&condition);
  if (SUCCEEDED(hr) || !isVanishedElement(hr)) return false;
  automation_.Reset();
  timed_.Reset();
  cacheRequest_.Reset();
  rawWalker_.Reset();
  hungProcesses().clear();
  return true;
}

AutomationElement UiaDesktop::wrap(ComPtr<IUIAutomationElement> element) {
  if (!element) return nullptr;
  return std::make_shared<const UiaElement>(std::move(element), generation_);
}

void UiaDesktop::setIntegrityLevels(std::function<std::optional<DWORD>(DWORD processId)> read) {
  integrityLevel_ = std::move(read);
  ownIntegrity_.reset();
  lastProcess_ = 0;
}

bool UiaDesktop::aboveOurIntegrity(DWORD processId) {
  if (!integrityLevel_) integrityLevel_ = processIntegrityLevel;
  if (!ownIntegrity_) ownIntegrity_ = integrityLevel_(GetCurrentProcessId());
  if (processId == lastProcess_) return lastAbove_;
  const std::optional<DWORD> level = integrityLevel_(processId);
  lastProcess_ = processId;
  lastAbove_ = level && ownIntegrity_ && *level > *ownIntegrity_;
  return lastAbove_;
}

AutomationElement UiaDesktop::elementUnderPointer() {
  POINT point;
  if (!GetCursorPos(&point)) throwLastError("GetCursorPos");
  // An application that timed out a moment ago is not asked again until its cool-down ends.
  const std::string process = processAtPoint(point);
  if (hungProcesses().coolingDown(process)) throw ApplicationNotAnswering(kApplicationNotAnswering);
  IUIAutomation& automation = this->automation();
  ComPtr<IUIAutomationElement> element;
  try {
    check(automation.ElementFromPointBuildCache(point, cacheRequest_.Get(), &element), "IUIAutomation::ElementFromPoint");
  } catch (const ApplicationNotAnswering&) {
    hungProcesses().timedOut(process);
    throw;
  }
  hungProcesses().answered(process);
  noElementReason_.clear();
  // A press there never reaches our hooks: no element, and the reason for it.
  int processId = 0;
  if (element && SUCCEEDED(element->get_CachedProcessId(&processId)) &&
      aboveOurIntegrity(static_cast<DWORD>(processId))) {
    noElementReason_ = elevatedWindowText;
    return nullptr;
  }
  return wrap(std::move(element));
}

bool UiaDesktop::isSameElement(const AutomationElement& a, const AutomationElement& b) {
  if (!a || !b) return a == b;
  if (a == b) return true;
  BOOL same = FALSE;
  check(automation().CompareElements(uia(a), uia(b), &same), "IUIAutomation::CompareElements");
  return same != FALSE;
}

AutomationElement UiaDesktop::parentElement(const AutomationElement& e) {
  IUIAutomationElement* element = uia(e);
  automation();
  ComPtr<IUIAutomationElement> parent;
  check(rawWalker_->GetParentElementBuildCache(element, cacheRequest_.Get(), &parent),
        "IUIAutomationTreeWalker::GetParentElement");
  return wrap(std::move(parent));
}

std::vector<AutomationElement> UiaDesktop::childElements(const AutomationElement& e) {
  IUIAutomationElement* element = uia(e);
  automation();
  // While a process with a window here cools down, each child's cache gets a short bound,
  // so that its windows are listed unreadable at once rather than each after the full
  // time-out (the child cannot be asked its process before its cache is built).
  UIA_HWND handle = nullptr;
  const HWND window = SUCCEEDED(element->get_CachedNativeWindowHandle(&handle)) ? static_cast<HWND>(handle) : nullptr;
  TransactionBound bound(timed_.Get());
  if (childWindowCoolingDown(window)) bound.set(coolingChildTimeoutMs);
  // A child whose application does not answer cannot have its cache built: it comes
  // without one, so that its own reads fail and its siblings are still listed.
  const auto uncachedOnTimeOut = [&](HRESULT hr, auto uncached) {
    if (!isTimedOut(hr)) return hr;
    if (!bound.on()) {
      noteHungChildWindows(window);
      if (childWindowCoolingDown(window)) bound.set(coolingChildTimeoutMs);
    }
    return uncached();
  };
  // A child that goes away while its siblings are listed (a closing tooltip, say) leaves
  // no way on to the next one: the listing starts once more.
  for (int attempt = 0;; ++attempt) {
    std::vector<AutomationElement> out;
    ComPtr<IUIAutomationElement> child;
    check(uncachedOnTimeOut(rawWalker_->GetFirstChildElementBuildCache(element, cacheRequest_.Get(), &child),
                            [&] { return rawWalker_->GetFirstChildElement(element, &child); }),
          "IUIAutomationTreeWalker::GetFirstChildElement");
    bool cutOff = false;
    while (child && out.size() < kMaxChildElements) {
      ComPtr<IUIAutomationElement> next;
      const HRESULT hr =
          uncachedOnTimeOut(rawWalker_->GetNextSiblingElementBuildCache(child.Get(), cacheRequest_.Get(), &next),
                            [&] { return rawWalker_->GetNextSiblingElement(child.Get(), &next); });
      if (attempt == 0 && isVanishedElement(hr)) {
        cutOff = true;
        break;
      }
      check(hr, "IUIAutomationTreeWalker::GetNextSiblingElement");
      out.push_back(wrap(std::move(child)));
      child = std::move(next);
    }
    if (!cutOff) return out;
  }
}

std::string UiaDesktop::name(const AutomationElement& e) {
  return cachedText(&IUIAutomationElement::get_CachedName, reachable(e), "IUIAutomationElement::get_CachedName");
}

std::string UiaDesktop::className(const AutomationElement& e) {
  return cachedText(&IUIAutomationElement::get_CachedClassName, reachable(e),
                    "IUIAutomationElement::get_CachedClassName");
}

std::string UiaDesktop::automationId(const AutomationElement& e) {
  return cachedText(&IUIAutomationElement::get_CachedAutomationId, reachable(e),
                    "IUIAutomationElement::get_CachedAutomationId");
}

std::string UiaDesktop::controlTypeName(const AutomationElement& e) {
  CONTROLTYPEID type = 0;
  checkHresult(reachable(e)->get_CachedControlType(&type), "IUIAutomationElement::get_CachedControlType");
  return rec::controlTypeName(type);
}

std::int64_t UiaDesktop::searchDepth(const AutomationElement& e) {
  (void)uia(e);
  return 1;
}

std::int64_t UiaDesktop::nativeWindowHandle(const AutomationElement& e) { return cachedHandle(reachable(e)); }

std::string UiaDesktop::boundingRectangle(const AutomationElement& e) {
  return rectangleText(cachedRectangle(reachable(e)));
}

std::int64_t UiaDesktop::nearestWindowHandle(const AutomationElement& e) {
  for (AutomationElement p = e; p; p = parentElement(p))
    if (const std::int64_t handle = cachedHandle(reachable(p)); handle != 0) return handle;
  return 0;
}

std::string UiaDesktop::elementHandle(const AutomationElement& e, std::int64_t) {
  return std::to_string(nearestWindowHandle(e));
}

Image UiaDesktop::captureElementImage(const AutomationElement& e) {
  const RECT element = cachedRectangle(reachable(e));
  // Only what the screen holds is grabbed, and the frame is looked for in the pixels at their
  // own place: the grab of an element past the screen's edge starts at the edge.
  RECT rect{};
  const RECT screen = virtualScreen();
  if (!IntersectRect(&rect, &element, &screen)) return captureScreenImage(element);  // tells why
  FrameInGrab parts = liveFrame_.clearFor(rect);
  // Where the frame lay, a desktop without composition shows it until the window below
  // has painted there again (a moment).
  return grabPastFrame({rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top}, std::move(parts),
                       [](const ScreenRect& r) {
                         return captureScreenImage(RECT{r.x, r.y, r.x + r.width, r.y + r.height});
                       });
}

void UiaDesktop::showLiveFrame(const AutomationElement& e) {
  if (!e) {
    liveFrame_.showAgain();
    return;
  }
  // The rectangle the capture read into its cache.
  const RECT rect = cachedRectangle(reachable(e));
  if (IsRectEmpty(&rect))
    liveFrame_.hide();
  else
    liveFrame_.frame(rect);
}

void UiaDesktop::hideLiveFrame() { liveFrame_.hide(); }

void UiaDesktop::pointerMoved(int x, int y) { liveFrame_.pointerAt(x, y); }

bool UiaDesktop::focusElement(const AutomationElement& e) {
  IUIAutomationElement* element = uia(e);
  // Nothing of an automation object that has gone can be focused.
  if (stale(e)) return false;
  const std::int64_t own = cachedHandle(element);
  const std::int64_t nearest = own != 0 ? own : nearestWindowHandle(e);
  bool focused = true;
  if (nearest != 0)
    focused = focusWindow(reinterpret_cast<HWND>(static_cast<std::intptr_t>(nearest)));
  // A windowless element gets the focus from its provider.
  if (own == 0) focused = focused && SUCCEEDED(element->SetFocus());
  return focused;
}

void UiaDesktop::drawOutline(const AutomationElement& e) {
  // The current rectangle: focusing may just have restored or moved the window.
  RECT r{};
  checkHresult(reachable(e)->get_CurrentBoundingRectangle(&r), "IUIAutomationElement::get_CurrentBoundingRectangle");
  if (IsRectEmpty(&r)) throw PlatformError("the element has no rectangle on the screen");
  outlines_.show(r);
}

bool UiaDesktop::elementExists(const AutomationElement& e) {
  IUIAutomationElement* element = uia(e);
  // One that came through an automation object that has gone is gone with it.
  if (stale(e)) return false;
  // Each read may wait no longer than what is left of the check's own wait, so that a
  // hung application holds the check up for that wait and no more.
  IUIAutomation2* timed = timed_.Get();
  TransactionBound bound(timed);
  // A current read: the cache would answer for an element that is long gone.
  return answersWithin(
      [this, element, timed, &bound](std::chrono::milliseconds remaining) {
        if (!timed) return boundedReads_.currentProcessId(element, remaining);
        (void)bound.set(static_cast<DWORD>(remaining.count()));
        int processId = 0;
        return element->get_CurrentProcessId(&processId);
      },
      std::chrono::seconds(1), std::chrono::milliseconds(100), "IUIAutomationElement::get_CurrentProcessId");
}

std::string UiaDesktop::getExecutable(const AutomationElement& e) {
  IUIAutomationElement* element = reachable(e);
  int processId = 0;
  checkHresult(element->get_CachedProcessId(&processId), "IUIAutomationElement::get_CachedProcessId");
  // A UWP application's frame belongs to ApplicationFrameHost: the application is the
  // process of the CoreWindow inside it (not there while it is suspended).
  if (className(e) == "ApplicationFrameWindow") {
    const auto frame = reinterpret_cast<HWND>(static_cast<std::intptr_t>(cachedHandle(element)));
    if (HWND core = frame ? FindWindowExW(frame, nullptr, L"Windows.UI.Core.CoreWindow", nullptr) : nullptr) {
      DWORD owner = 0;
      if (GetWindowThreadProcessId(core, &owner) && owner != 0) processId = static_cast<int>(owner);
    }
  }
  return processImagePath(static_cast<DWORD>(processId));
}

}  // namespace rec
