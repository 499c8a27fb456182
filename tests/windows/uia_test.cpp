// UI Automation end to end against our test window. Wine has no UI Automation client:
// there the test checks that its absence is a readable error and skips the rest.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows/com_runtime.h"
#include "platform/windows/element_text.h"
#include "platform/windows/process_integrity.h"
#include "platform/windows/process_path.h"
#include "platform/windows/uia_desktop.h"
#include "platform/windows/wide_text.h"
#include "tests/windows/test_window.h"

namespace rec {
namespace {

TEST(UiaDesktop, CapturesTheWindowUnderThePointerOrSaysWhyNot) {
  UiaDesktop desktop;
  ComRuntime runtime(desktop);
  try {
    runtime.initialize();
  } catch (const PlatformError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("CoCreateInstance(CUIAutomation) failed: 0x", 0), 0u) << e.what();
    EXPECT_THROW((void)desktop.elementUnderPointer(), PlatformError);
    GTEST_SKIP() << "no UI Automation client here: " << e.what();
  }

  auto window = std::make_unique<test::TestWindow>(RECT{40, 40, 240, 160});
  ASSERT_TRUE(window->handle());
  ASSERT_TRUE(SetCursorPos(140, 100));
  AutomationElement element;
  ASSERT_TRUE(test::waitFor([&] {
    element = desktop.elementUnderPointer();
    return element && desktop.nativeWindowHandle(element) ==
                          static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(window->handle()));
  }));
  RECT frame{};
  GetWindowRect(window->handle(), &frame);
  EXPECT_EQ(desktop.boundingRectangle(element), rectangleText(frame));
  EXPECT_EQ(desktop.elementHandle(element, 0), std::to_string(desktop.nativeWindowHandle(element)));
  EXPECT_EQ(desktop.name(element), "Recorder test window");
  EXPECT_EQ(desktop.searchDepth(element), 1);
  EXPECT_TRUE(desktop.isSameElement(element, desktop.elementUnderPointer()));

  // The chain ends at the desktop root, the one element without a parent.
  std::vector<AutomationElement> chain;
  for (AutomationElement p = element; p; p = desktop.parentElement(p)) chain.push_back(p);
  ASSERT_GE(chain.size(), 2u);
  EXPECT_FALSE(desktop.isSameElement(chain.front(), chain.back()));

  wchar_t own[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
  EXPECT_EQ(desktop.getExecutable(element), fromWide(std::wstring_view(own, length)));
  EXPECT_TRUE(desktop.focusElement(element));
  EXPECT_TRUE(desktop.elementExists(element));

  window.reset();
  EXPECT_FALSE(desktop.elementExists(element));
}

// Real UI Automation only: Wine has none, and runs every process at one integrity level.
bool connected(UiaDesktop& desktop, ComRuntime& runtime) {
  try {
    runtime.initialize();
    return true;
  } catch (const PlatformError&) {
    return false;
  }
}

// The first visible top-level window for which `wanted` holds.
HWND findTopLevel(const std::function<bool(HWND)>& wanted) {
  struct Search {
    const std::function<bool(HWND)>* wanted;
    HWND found = nullptr;
  } search{&wanted};
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto* s = reinterpret_cast<Search*>(context);
        if (!IsWindowVisible(window) || IsIconic(window) || !(*s->wanted)(window)) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

POINT centreOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Prove by hand: start an elevated program (regedit, say) with its window uncovered, then
// run the tests without elevation.
TEST(UiaDesktop, AnElevatedWindowIsNoElementAndSaysWhy) {
  UiaDesktop desktop;
  ComRuntime runtime(desktop);
  if (!connected(desktop, runtime)) GTEST_SKIP() << "no UI Automation client here";
  const auto own = processIntegrityLevel(GetCurrentProcessId());
  HWND elevated = findTopLevel([&](HWND window) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    const auto level = processIntegrityLevel(processId);
    return own && level && *level > *own && WindowFromPoint(centreOf(window)) == window;
  });
  if (!elevated) GTEST_SKIP() << "no uncovered window of an elevated process";
  ASSERT_TRUE(SetCursorPos(centreOf(elevated).x, centreOf(elevated).y));
  EXPECT_EQ(desktop.elementUnderPointer(), nullptr);
  EXPECT_EQ(desktop.noElementReason(), UiaDesktop::elevatedWindowText);
}

// Prove by hand: open a UWP application (Calculator, say) with its window uncovered.
TEST(UiaDesktop, AUwpFrameNamesItsApplicationsProgram) {
  UiaDesktop desktop;
  ComRuntime runtime(desktop);
  if (!connected(desktop, runtime)) GTEST_SKIP() << "no UI Automation client here";
  HWND core = nullptr;
  HWND frame = findTopLevel([&](HWND window) {
    wchar_t name[64] = L"";
    GetClassNameW(window, name, 64);
    core = FindWindowExW(window, nullptr, L"Windows.UI.Core.CoreWindow", nullptr);
    return std::wstring(name) == L"ApplicationFrameWindow" && core &&
           GetAncestor(WindowFromPoint(centreOf(window)), GA_ROOT) == window;
  });
  if (!frame) GTEST_SKIP() << "no UWP application's frame on the screen";
  ASSERT_TRUE(SetCursorPos(centreOf(frame).x, centreOf(frame).y));
  AutomationElement top = desktop.elementUnderPointer();
  ASSERT_TRUE(top);
  // Up to the frame, the element below the desktop root.
  for (AutomationElement up = desktop.parentElement(top); up && desktop.parentElement(up); up = desktop.parentElement(up))
    top = up;
  ASSERT_EQ(desktop.className(top), "ApplicationFrameWindow");
  DWORD application = 0;
  GetWindowThreadProcessId(core, &application);
  EXPECT_EQ(desktop.getExecutable(top), processImagePath(application));
}

// Real UI Automation over a window of ours whose thread stops answering: focusing gives
// up at once and the element check within its bound.
TEST(UiaDesktop, AHungWindowHoldsNothingUp) {
  UiaDesktop desktop;
  ComRuntime runtime(desktop);
  if (!connected(desktop, runtime)) GTEST_SKIP() << "no UI Automation client here";
  test::TestWindow window(RECT{40, 40, 240, 160});
  ASSERT_TRUE(SetCursorPos(140, 100));
  AutomationElement element;
  ASSERT_TRUE(test::waitFor([&] {
    element = desktop.elementUnderPointer();
    return element && desktop.nativeWindowHandle(element) ==
                          static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(window.handle()));
  }));
  window.hang();
  EXPECT_FALSE(desktop.focusElement(element));
  // Within its bound, whatever the window's proxy can answer without the thread.
  (void)desktop.elementExists(element);
  window.resume();
  EXPECT_TRUE(desktop.elementExists(element));
}

}  // namespace
}  // namespace rec
