// UI Automation end to end against our test window. Wine has no UI Automation client:
// there the test checks that its absence is a readable error and skips the rest.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/windows/com_runtime.h"
#include "platform/windows/element_text.h"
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

}  // namespace
}  // namespace rec
