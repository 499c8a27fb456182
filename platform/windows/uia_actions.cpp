// What a replay does on the UI Automation desktop: control patterns where the element
// has them, else the focus and synthetic input that carries our mark (own_input.h).
#include <deque>
#include <utility>
#include <vector>

#include "platform/windows/own_input.h"
#include "platform/windows/uia_desktop.h"
#include "platform/windows/uia_patterns.h"
#include "platform/windows/win_error.h"

namespace rec {
namespace {

// Items looked at below a list or combo box, and how deep (a combo box's list may lie
// in a pane of its own below it).
constexpr std::size_t kMaxItems = 2000;
constexpr int kItemDepth = 2;
// A document's text is read up to here.
constexpr int kMaxTextRead = 1 << 20;

IUIAutomationElement* elementOf(const AutomationElement& e) {
  const auto* element = dynamic_cast<const UiaElement*>(e.get());
  if (!element || !element->get()) throw PlatformError("not a UI Automation element");
  return element->get();
}

// The pattern, or null where the element has none (an element that is gone or does not
// answer fails).
template <class Pattern>
ComPtr<Pattern> patternOf(IUIAutomationElement* element, PATTERNID id, const char* call) {
  ComPtr<Pattern> pattern;
  const HRESULT hr = element->GetCurrentPatternAs(id, __uuidof(Pattern), reinterpret_cast<void**>(pattern.GetAddressOf()));
  if (hr == E_NOTIMPL || hr == E_NOINTERFACE) return nullptr;
  checkHresult(hr, call);
  return pattern;
}

std::string currentName(IUIAutomationElement* element) {
  Bstr name;
  checkHresult(element->get_CurrentName(name.out()), "IUIAutomationElement::get_CurrentName");
  return name.utf8();
}

class SysString {
 public:
  explicit SysString(const std::string& utf8) {
    const std::wstring wide = toWide(utf8);
    value_ = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (!value_) throw PlatformError("out of memory");
  }
  ~SysString() { SysFreeString(value_); }
  SysString(const SysString&) = delete;
  SysString& operator=(const SysString&) = delete;
  BSTR get() const { return value_; }

 private:
  BSTR value_ = nullptr;
};

void send(std::vector<INPUT>& inputs) {
  for (INPUT& input : inputs) {
    if (input.type == INPUT_MOUSE) input.mi.dwExtraInfo = kOwnInputMark;
    if (input.type == INPUT_KEYBOARD) input.ki.dwExtraInfo = kOwnInputMark;
  }
  if (SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) != inputs.size())
    throwLastError("SendInput");
}

INPUT key(WORD virtualKey, WORD unit, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.wScan = unit;
  input.ki.dwFlags = (unit ? KEYEVENTF_UNICODE : 0) | (up ? KEYEVENTF_KEYUP : 0);
  return input;
}

// Ctrl+A, then the text as Unicode key strokes.
void selectAllAndType(const std::string& text) {
  std::vector<INPUT> inputs{key(VK_CONTROL, 0, false), key('A', 0, false), key('A', 0, true), key(VK_CONTROL, 0, true)};
  for (wchar_t unit : toWide(text)) {
    inputs.push_back(key(0, static_cast<WORD>(unit), false));
    inputs.push_back(key(0, static_cast<WORD>(unit), true));
  }
  send(inputs);
}

}  // namespace

void UiaDesktop::movePointer(int x, int y) {
  // A move of the cursor itself is no input event: nothing to mark.
  if (!SetCursorPos(x, y)) throwLastError("SetCursorPos");
}

void UiaDesktop::clickAt(int x, int y) {
  movePointer(x, y);
  // The primary button, where the user has swapped the buttons too.
  const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
  std::vector<INPUT> inputs(2);
  for (INPUT& input : inputs) input.type = INPUT_MOUSE;
  inputs[0].mi.dwFlags = swapped ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
  inputs[1].mi.dwFlags = swapped ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
  send(inputs);
}

void UiaDesktop::setValue(const AutomationElement& e, const std::string& text) {
  IUIAutomationElement* element = elementOf(e);
  if (auto value = patternOf<IUIAutomationValuePattern>(element, UIA_ValuePatternId, "IUIAutomationElement::GetCurrentPattern(Value)")) {
    BOOL readOnly = FALSE;
    checkHresult(value->get_CurrentIsReadOnly(&readOnly), "IUIAutomationValuePattern::get_CurrentIsReadOnly");
    if (!readOnly) {
      SysString wide(text);
      checkHresult(value->SetValue(wide.get()), "IUIAutomationValuePattern::SetValue");
      return;
    }
  }
  // Without a value to set: the keyboard focus, select all, and type.
  checkHresult(element->SetFocus(), "IUIAutomationElement::SetFocus");
  selectAllAndType(text);
}

std::string UiaDesktop::getValue(const AutomationElement& e) {
  IUIAutomationElement* element = elementOf(e);
  if (auto value = patternOf<IUIAutomationValuePattern>(element, UIA_ValuePatternId, "IUIAutomationElement::GetCurrentPattern(Value)")) {
    Bstr text;
    checkHresult(value->get_CurrentValue(text.out()), "IUIAutomationValuePattern::get_CurrentValue");
    return text.utf8();
  }
  if (auto document = patternOf<IUIAutomationTextPattern>(element, UIA_TextPatternId, "IUIAutomationElement::GetCurrentPattern(Text)")) {
    ComPtr<IUIAutomationTextRange> range;
    checkHresult(document->get_DocumentRange(&range), "IUIAutomationTextPattern::get_DocumentRange");
    Bstr text;
    if (range) checkHresult(range->GetText(kMaxTextRead, text.out()), "IUIAutomationTextRange::GetText");
    return text.utf8();
  }
  return currentName(element);
}

std::string UiaDesktop::shownItem(const AutomationElement& e) {
  IUIAutomationElement* element = elementOf(e);
  if (auto selection = patternOf<IUIAutomationSelectionPattern>(element, UIA_SelectionPatternId, "IUIAutomationElement::GetCurrentPattern(Selection)")) {
    ComPtr<IUIAutomationElementArray> chosen;
    checkHresult(selection->GetCurrentSelection(&chosen), "IUIAutomationSelectionPattern::GetCurrentSelection");
    int count = 0;
    if (chosen) checkHresult(chosen->get_Length(&count), "IUIAutomationElementArray::get_Length");
    if (count > 0) {
      ComPtr<IUIAutomationElement> item;
      checkHresult(chosen->GetElement(0, &item), "IUIAutomationElementArray::GetElement");
      if (item) return currentName(item.Get());
    }
  }
  // A combo box whose list is not in the tree (or is empty until opened) tells its item
  // by its value; its name is its label's.
  if (auto value = patternOf<IUIAutomationValuePattern>(element, UIA_ValuePatternId, "IUIAutomationElement::GetCurrentPattern(Value)")) {
    Bstr text;
    checkHresult(value->get_CurrentValue(text.out()), "IUIAutomationValuePattern::get_CurrentValue");
    return text.utf8();
  }
  return {};
}

void UiaDesktop::selectItem(const AutomationElement& e, const std::string& item) {
  IUIAutomationElement* element = elementOf(e);
  automation();
  // The entry is the item itself (a click recorded in the open list).
  if (currentName(element) == item) {
    if (auto own = patternOf<IUIAutomationSelectionItemPattern>(element, UIA_SelectionItemPatternId, "IUIAutomationElement::GetCurrentPattern(SelectionItem)")) {
      checkHresult(own->Select(), "IUIAutomationSelectionItemPattern::Select");
      return;
    }
  }
  auto expander = patternOf<IUIAutomationExpandCollapsePattern>(element, UIA_ExpandCollapsePatternId, "IUIAutomationElement::GetCurrentPattern(ExpandCollapse)");
  const bool expanded = expander && SUCCEEDED(expander->Expand());
  struct Collapse {
    IUIAutomationExpandCollapsePattern* pattern;
    ~Collapse() {
      if (pattern) (void)pattern->Collapse();
    }
  } collapse{expanded ? expander.Get() : nullptr};

  // The item below it, breadth first.
  ComPtr<IUIAutomationElement> found;
  std::deque<std::pair<ComPtr<IUIAutomationElement>, int>> pending{{ComPtr<IUIAutomationElement>(element), 0}};
  for (std::size_t looked = 0; !found && !pending.empty() && looked < kMaxItems;) {
    auto [parent, depth] = std::move(pending.front());
    pending.pop_front();
    ComPtr<IUIAutomationElement> child;
    check(rawWalker_->GetFirstChildElement(parent.Get(), &child), "IUIAutomationTreeWalker::GetFirstChildElement");
    while (child && looked < kMaxItems) {
      ++looked;
      if (currentName(child.Get()) == item) {
        found = child;
        break;
      }
      ComPtr<IUIAutomationElement> next;
      check(rawWalker_->GetNextSiblingElement(child.Get(), &next), "IUIAutomationTreeWalker::GetNextSiblingElement");
      if (depth + 1 < kItemDepth) pending.emplace_back(child, depth + 1);
      child = std::move(next);
    }
  }
  if (found) {
    if (auto choose = patternOf<IUIAutomationSelectionItemPattern>(found.Get(), UIA_SelectionItemPatternId, "IUIAutomationElement::GetCurrentPattern(SelectionItem)")) {
      checkHresult(choose->Select(), "IUIAutomationSelectionItemPattern::Select");
      return;
    }
    if (auto press = patternOf<IUIAutomationInvokePattern>(found.Get(), UIA_InvokePatternId, "IUIAutomationElement::GetCurrentPattern(Invoke)")) {
      checkHresult(press->Invoke(), "IUIAutomationInvokePattern::Invoke");
      return;
    }
    RECT r{};
    checkHresult(found->get_CurrentBoundingRectangle(&r), "IUIAutomationElement::get_CurrentBoundingRectangle");
    if (IsRectEmpty(&r)) throw PlatformError("the item has no place on the screen");
    clickAt(r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2);
    collapse.pattern = nullptr;  // the click closes the list
    return;
  }
  // A list without items of its own in the tree: the item by the value.
  if (auto value = patternOf<IUIAutomationValuePattern>(element, UIA_ValuePatternId, "IUIAutomationElement::GetCurrentPattern(Value)")) {
    BOOL readOnly = FALSE;
    checkHresult(value->get_CurrentIsReadOnly(&readOnly), "IUIAutomationValuePattern::get_CurrentIsReadOnly");
    if (!readOnly) {
      SysString wide(item);
      checkHresult(value->SetValue(wide.get()), "IUIAutomationValuePattern::SetValue");
      Bstr now;
      checkHresult(value->get_CurrentValue(now.out()), "IUIAutomationValuePattern::get_CurrentValue");
      if (now.utf8() == item) return;
    }
  }
  throw PlatformError("the list has no item of that name");
}

}  // namespace rec
