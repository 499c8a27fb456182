// The Win32 parts of the desktop automation: screen pixels, process path, focus and
// the outline.
#include <gtest/gtest.h>

#include <cwctype>
#include <future>
#include <vector>

#include "platform/platform_error.h"
#include "platform/windows/live_frame_window.h"
#include "platform/windows/outline_window.h"
#include "platform/windows/process_path.h"
#include "platform/windows/screen_image.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/window_focus.h"
#include "tests/windows/test_window.h"

namespace rec {
namespace {

using test::TestWindow;
using test::waitFor;

bool allPixels(const Image& image, COLORREF colour) {
  for (std::size_t i = 0; i < image.rgba.size(); i += 4)
    if (image.rgba[i] != GetRValue(colour) || image.rgba[i + 1] != GetGValue(colour) ||
        image.rgba[i + 2] != GetBValue(colour) || image.rgba[i + 3] != 255)
      return false;
  return true;
}

TEST(ScreenImage, HoldsTheWindowsPixelsClippedToTheScreen) {
  TestWindow window(RECT{0, 0, 160, 120});
  ASSERT_TRUE(window.handle());
  const RECT client = window.clientRect();
  ASSERT_TRUE(waitFor([&] {
    const Image probe = captureScreenImage(RECT{client.left + 10, client.top + 10, client.left + 11, client.top + 11});
    return allPixels(probe, TestWindow::colour);
  })) << "the test window never showed";

  struct Case {
    RECT asked;
    int width;
    int height;
  };
  const Case cases[] = {
      {RECT{client.left + 10, client.top + 20, client.left + 120, client.top + 42}, 110, 22},
      {RECT{client.left - 50, client.top - 30, client.left + 7, client.top + 21}, 7, 21},  // off the top left
  };
  for (const auto& c : cases) {
    const Image image = captureScreenImage(c.asked);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.rgba.size(), static_cast<std::size_t>(c.width * c.height * 4));
    EXPECT_TRUE(allPixels(image, TestWindow::colour));
  }

  const int right = GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  for (const RECT nowhere : {RECT{right, 0, right + 50, 50}, RECT{10, 10, 10, 40}})
    EXPECT_THROW((void)captureScreenImage(nowhere), PlatformError);
}

std::wstring lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

TEST(ProcessPath, IsOurOwnExecutableAndFailsReadablyForNoProcess) {
  wchar_t own[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(lower(toWide(processImagePath(GetCurrentProcessId()))), lower(std::wstring(own, length)));

  try {
    (void)processImagePath(0xFFFFFFF0);
    ADD_FAILURE() << "no error for a process that does not exist";
  } catch (const PlatformError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("OpenProcess(4294967280) failed: 0x", 0), 0u) << e.what();
  }
}

TEST(WindowFocus, BringsTheWindowToTheFrontRestoredWithTheFocus) {
  TestWindow first(RECT{20, 20, 220, 120}, L"first");
  TestWindow second(RECT{60, 60, 260, 160}, L"second");
  ASSERT_TRUE(first.handle() && second.handle());

  EXPECT_TRUE(focusWindow(first.handle()));
  EXPECT_EQ(GetForegroundWindow(), first.handle());
  EXPECT_TRUE(focusWindow(second.handle()));
  EXPECT_EQ(GetForegroundWindow(), second.handle());

  ShowWindow(first.handle(), SW_MINIMIZE);
  ASSERT_TRUE(waitFor([&] { return IsIconic(first.handle()); }));
  EXPECT_TRUE(focusWindow(first.handle()));
  // The restore is posted to the window's thread.
  EXPECT_TRUE(waitFor([&] { return !IsIconic(first.handle()); }));
  EXPECT_EQ(GetForegroundWindow(), first.handle());

  EXPECT_FALSE(focusWindow(nullptr));
  EXPECT_FALSE(focusWindow(reinterpret_cast<HWND>(static_cast<std::intptr_t>(0x7FFFFFF0))));
}

TEST(WindowFocus, ReportsNoSuccessWithoutWaitingForAHungWindow) {
  TestWindow other(RECT{20, 20, 220, 120}, L"other");
  TestWindow hung(RECT{60, 60, 260, 160}, L"hung");
  ASSERT_TRUE(other.handle() && hung.handle());
  for (const bool minimised : {false, true}) {
    SCOPED_TRACE(minimised ? "minimised" : "shown");
    ASSERT_TRUE(focusWindow(other.handle()));
    if (minimised) {
      ShowWindow(hung.handle(), SW_MINIMIZE);
      ASSERT_TRUE(waitFor([&] { return IsIconic(hung.handle()); }));
    }
    hung.hang();
    auto focusing = std::async(std::launch::async, [&] { return focusWindow(hung.handle()); });
    // A bound far above the answer's, only so that a failure is a failure, not a hang.
    const bool returned = focusing.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    hung.resume();
    ASSERT_TRUE(returned) << "focusing waited for the hung window's thread";
    EXPECT_FALSE(focusing.get());
    EXPECT_EQ(GetForegroundWindow(), other.handle());
    // Once it answers again (its thread first works off what came meanwhile), it is
    // focused as any other.
    EXPECT_TRUE(waitFor([&] { return focusWindow(hung.handle()); }));
    EXPECT_TRUE(waitFor([&] { return !IsIconic(hung.handle()); }));
  }
}

TEST(Outline, AppearsAroundTheRectangleClickThroughAndGoes) {
  const RECT target{300, 200, 420, 260};
  Outlines outlines;
  outlines.show(target, std::chrono::milliseconds(300));
  HWND outline = nullptr;
  ASSERT_TRUE(waitFor([&] {
    outline = FindWindowW(outlineWindowClass, nullptr);
    return outline && IsWindowVisible(outline);
  }));
  RECT frame{};
  GetWindowRect(outline, &frame);
  EXPECT_TRUE(frame.left < target.left && frame.top < target.top && frame.right > target.right &&
              frame.bottom > target.bottom);
  const LONG style = GetWindowLongW(outline, GWL_EXSTYLE);
  EXPECT_EQ(style & (WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_LAYERED),
            WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_LAYERED);
  EXPECT_TRUE(waitFor([] { return FindWindowW(outlineWindowClass, nullptr) == nullptr; }, 3000));
}

TEST(Outline, EndsWithItsOwnerThoughItsTimeIsNotUp) {
  {
    Outlines outlines;
    outlines.show(RECT{300, 200, 420, 260}, std::chrono::seconds(20));
    outlines.show(RECT{100, 100, 120, 120}, std::chrono::seconds(20));
    ASSERT_TRUE(waitFor([] { return FindWindowW(outlineWindowClass, nullptr) != nullptr; }));
  }
  // Joined, not left to run while the program's objects go.
  EXPECT_EQ(FindWindowW(outlineWindowClass, nullptr), nullptr);
}

bool same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

TEST(LiveFrame, FollowsItsElementClickThroughAndIsTakenOffForAGrabUnderIt) {
  auto frameShown = [](RECT* at = nullptr) {
    HWND w = FindWindowW(liveFrameWindowClass, nullptr);
    if (!w || !IsWindowVisible(w)) return false;
    if (at) GetWindowRect(w, at);
    return true;
  };
  LiveFrameWindow frame;
  EXPECT_TRUE(frame.clearFor(RECT{0, 0, 2000, 2000}).justOff.empty());  // nothing shown, nothing to wait for
  const RECT element{300, 200, 420, 260};
  frame.frame(element);
  RECT at{};
  ASSERT_TRUE(waitFor([&] { return frameShown(&at); }));
  EXPECT_TRUE(same(at, RECT{298, 198, 422, 262}));  // just outside the element
  HWND w = FindWindowW(liveFrameWindowClass, nullptr);
  const LONG style = GetWindowLongW(w, GWL_EXSTYLE);
  const LONG wanted = WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_LAYERED | WS_EX_NOACTIVATE;
  EXPECT_EQ(style & wanted, wanted);
  EXPECT_NE(GetForegroundWindow(), w);
  // The hit test passes over it, on its ring and inside it.
  for (const POINT p : {POINT{299, 230}, POINT{360, 230}}) EXPECT_NE(WindowFromPoint(p), w);

  // A grab inside the element is not under the frame; one beside it is, and finds it gone.
  EXPECT_TRUE(frame.clearFor(RECT{310, 210, 410, 250}).justOff.empty());
  EXPECT_TRUE(frameShown());
  // Only the part of the right bar inside the grab.
  EXPECT_EQ(frame.clearFor(RECT{400, 220, 500, 240}).justOff, (std::vector<ScreenRect>{{420, 220, 2, 20}}));
  EXPECT_FALSE(frameShown());

  // The pointer inside keeps it; on its ring, it has left, and the frame goes with it.
  frame.showAgain();
  ASSERT_TRUE(waitFor([&] { return frameShown(); }));
  frame.pointerAt(360, 230);
  frame.pointerAt(300, 200);
  EXPECT_TRUE(frameShown());
  frame.pointerAt(299, 230);
  EXPECT_TRUE(waitFor([&] { return !frameShown(); }));

  // Shown again where it was; moved; gone by itself 2 s after the last call.
  frame.showAgain();
  EXPECT_TRUE(waitFor([&] { return frameShown(&at) && same(at, RECT{298, 198, 422, 262}); }));
  frame.frame(RECT{100, 100, 150, 120});
  EXPECT_TRUE(waitFor([&] { return frameShown(&at) && same(at, RECT{98, 98, 152, 122}); }));
  frame.hide();
  EXPECT_TRUE(waitFor([&] { return !frameShown(); }));
  frame.showAgain();
  ASSERT_TRUE(waitFor([&] { return frameShown(); }));
  // When it goes is the shared wish's unit test; here only that it goes by itself.
  EXPECT_TRUE(waitFor([&] { return !frameShown(); }, 20000));
}

TEST(LiveFrame, EndsWithItsOwner) {
  {
    LiveFrameWindow frame;
    frame.frame(RECT{300, 200, 420, 260});
    ASSERT_TRUE(waitFor([] { return FindWindowW(liveFrameWindowClass, nullptr) != nullptr; }));
  }
  EXPECT_EQ(FindWindowW(liveFrameWindowClass, nullptr), nullptr);
}

TEST(Outline, FreesTheRegionThatNoWindowTook) {
  HRGN taken = CreateRectRgn(0, 0, 10, 10);
  HRGN refused = CreateRectRgn(0, 0, 10, 10);
  ASSERT_TRUE(taken && refused);
  TestWindow window(RECT{0, 0, 100, 100});
  ASSERT_TRUE(window.handle());
  EXPECT_TRUE(applyWindowRegion(window.handle(), taken));
  EXPECT_FALSE(applyWindowRegion(nullptr, refused));
  // GetObjectType is 0 for a freed object.
  EXPECT_EQ(GetObjectType(refused), 0u);
  EXPECT_FALSE(applyWindowRegion(window.handle(), nullptr));
}

}  // namespace
}  // namespace rec
