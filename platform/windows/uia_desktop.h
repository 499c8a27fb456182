#pragma once
#include <windows.h>
#include <uiautomationclient.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/desktop_automation.h"
#include "platform/windows/com_values.h"
#include "platform/windows/element_text.h"
#include "platform/windows/bounded_reads.h"
#include "platform/windows/live_frame_window.h"
#include "platform/windows/outline_window.h"

namespace rec {

// One UI Automation element with the properties a capture needs in its cache.
class UiaElement : public ElementHandle {
 public:
  UiaElement(ComPtr<IUIAutomationElement> element, std::uint64_t generation)
      : element_(std::move(element)), generation_(generation) {}
  [[nodiscard]] IUIAutomationElement* get() const { return element_.Get(); }
  // Which automation object it came through (UiaDesktop counts them).
  [[nodiscard]] std::uint64_t generation() const { return generation_; }

 private:
  ComPtr<IUIAutomationElement> element_;
  std::uint64_t generation_;
};

// DesktopAutomation over the UI Automation COM client. connect() must run on the main
// thread after CoInitialize; every other call is made on that thread too. Wine has no
// UI Automation client: the tests register a double of one (tests/windows).
class UiaDesktop : public DesktopAutomation {
 public:
  // The connection and transaction time-outs of every call: a hung application holds a
  // request up for this long at most.
  static constexpr DWORD automationTimeoutMs = 2000;
  // The bound on each child's cache while a process with a window among the children
  // cools down: its windows come without a cache (unreadable) instead of each waiting
  // out the full time-out again.
  static constexpr DWORD coolingChildTimeoutMs = 250;

  // Why a capture over a window of a process above our integrity level finds nothing:
  // the hooks of a process below it see no input that goes there.
  static constexpr const char* elevatedWindowText =
      "this window runs as administrator: start the recorder as administrator to record it";

  void connect();
  // Said once when the automation object's own process has gone (COM's disconnection
  // codes from it, not from an element), and once when a new one answers.
  static constexpr const char* automationGoneText = "UI Automation is gone: capture waits for it to come back";
  static constexpr const char* automationBackText = "UI Automation is back: capture goes on";
  // For the tests: where integrity levels come from (Wine runs every process at one).
  void setIntegrityLevels(std::function<std::optional<DWORD>(DWORD processId)> read);

  AutomationElement elementUnderPointer() override;
  std::string noElementReason() override { return noElementReason_; }
  bool isSameElement(const AutomationElement& a, const AutomationElement& b) override;
  AutomationElement parentElement(const AutomationElement& e) override;
  std::vector<AutomationElement> childElements(const AutomationElement& e) override;

  std::string name(const AutomationElement& e) override;
  std::string className(const AutomationElement& e) override;
  std::string automationId(const AutomationElement& e) override;
  std::string controlTypeName(const AutomationElement& e) override;
  std::int64_t searchDepth(const AutomationElement& e) override;
  std::int64_t nativeWindowHandle(const AutomationElement& e) override;
  std::string boundingRectangle(const AutomationElement& e) override;
  std::string elementHandle(const AutomationElement& e, std::int64_t flags) override;

  Image captureElementImage(const AutomationElement& e) override;
  bool focusElement(const AutomationElement& e) override;
  void drawOutline(const AutomationElement& e) override;
  void showLiveFrame(const AutomationElement& e) override;
  void hideLiveFrame() override;
  void pointerMoved(int x, int y) override;
  bool elementExists(const AutomationElement& e) override;
  std::string getExecutable(const AutomationElement& e) override;
  // The replay's actions (uia_actions.cpp): control patterns, and SendInput marked as
  // our own input (own_input.h).
  void movePointer(int x, int y) override;
  void clickAt(int x, int y) override;
  void setValue(const AutomationElement& e, const std::string& text) override;
  std::string getValue(const AutomationElement& e) override;
  std::string shownItem(const AutomationElement& e) override;
  void selectItem(const AutomationElement& e, const std::string& item) override;

 private:
  // The automation object, made again when the last one is gone; while none can be made,
  // DesktopConnectionLost.
  IUIAutomation& automation();
  // Whether the automation object no longer answers (its process ended), checked by a
  // call that only it answers; then it is dropped, to be made again when next needed.
  bool automationGone();
  [[nodiscard]] bool lost() const { return !automation_ && generation_ != 0; }
  // The element, for a read that needs its automation object: DesktopConnectionLost
  // while that is gone.
  IUIAutomationElement* reachable(const AutomationElement& e) const;
  // Whether the element came through an automation object that has gone since.
  [[nodiscard]] bool stale(const AutomationElement& e) const;
  // checkHresult, except that COM's disconnection codes where the automation object has
  // gone too are DesktopConnectionLost.
  void check(HRESULT hr, const char* call);
  AutomationElement wrap(ComPtr<IUIAutomationElement> element);
  // The handle of the element or of its nearest ancestor that has one; 0 when none has.
  std::int64_t nearestWindowHandle(const AutomationElement& e);

  ComPtr<IUIAutomation> automation_;
  ComPtr<IUIAutomation2> timed_;  // null without CUIAutomation8
  ComPtr<IUIAutomationCacheRequest> cacheRequest_;
  ComPtr<IUIAutomationTreeWalker> rawWalker_;
  // Automation objects made so far; 0 before the first connect().
  std::uint64_t generation_ = 0;
  // Whether the process is above us, for the last process asked.
  bool aboveOurIntegrity(DWORD processId);

  Outlines outlines_;
  LiveFrameWindow liveFrame_;
  std::function<std::optional<DWORD>(DWORD)> integrityLevel_;
  std::optional<DWORD> ownIntegrity_;
  DWORD lastProcess_ = 0;
  bool lastAbove_ = false;
  std::string noElementReason_;
  // Reads of the element check without IUIAutomation2, each on a thread of its own so
  // that the check can stop waiting; joined when the desktop goes.
  BoundedReads boundedReads_;
};

}  // namespace rec
