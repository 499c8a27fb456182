// The text prompt, answered by synthesised keys.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "platform/windows/low_level_hooks.h"
#include "platform/windows/text_prompt_windows.h"
#include "tests/windows/test_window.h"

namespace rec {
namespace {

using test::sendKey;
using test::waitFor;

HWND waitForPrompt() {
  HWND dialog = nullptr;
  waitFor([&] {
    dialog = FindWindowW(L"#32770", L"SetValue");
    return dialog && IsWindowVisible(dialog);
  });
  return dialog;
}

HWND focusedWindowOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  return info.hwndFocus;
}

std::wstring itemText(HWND dialog, int id) {
  wchar_t text[256] = {};
  GetDlgItemTextW(dialog, id, text, 256);
  return text;
}

// Asks on a thread of its own; cancels a prompt that a failed test left open.
class PromptOnThread {
 public:
  PromptOnThread()
      : thread_([this] { result_ = WindowsTextPrompt().ask("Ingrese texto", "SetValue"); }) {}
  ~PromptOnThread() {
    if (!thread_.joinable()) return;
    if (HWND dialog = FindWindowW(L"#32770", L"SetValue")) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    thread_.join();
  }
  std::optional<std::string> result() {
    thread_.join();
    return result_;
  }

 private:
  std::optional<std::string> result_;
  std::thread thread_;
};

TEST(TextPrompt, ShowsItsTextsOnTopAndAnswersWhatWasTypedOrCancelled) {
  struct Case {
    const wchar_t* typed;
    WORD closingKey;
    std::optional<std::string> answer;
  };
  const Case cases[] = {
      {L"h\u00E9llo \u20AC", VK_RETURN, "h\xC3\xA9llo \xE2\x82\xAC"},
      {L"", VK_RETURN, ""},
      {L"dropped", VK_ESCAPE, std::nullopt},
  };
  for (const auto& c : cases) {
    PromptOnThread prompt;
    HWND dialog = waitForPrompt();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(itemText(dialog, promptTextId), L"Ingrese texto");
    EXPECT_TRUE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == dialog; }));
    ASSERT_TRUE(waitFor([&] { return GetDlgItem(dialog, promptEditId) == focusedWindowOf(dialog); }));
    test::sendText(c.typed);
    ASSERT_TRUE(waitFor([&] { return itemText(dialog, promptEditId) == c.typed; }));
    sendKey(c.closingKey);
    EXPECT_EQ(prompt.result(), c.answer) << static_cast<int>(c.closingKey);
  }
}

// Sends input until `seen` holds: under load the system may pass an event by a
// low-level hook that did not answer in time, and a single event would then be lost.
template <class Send, class Seen>
bool sendUntil(Send send, Seen seen) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    send(attempt);
    if (waitFor(seen, 1000)) return true;
  }
  return false;
}

TEST(TextPrompt, MovesAndClicksStillArriveWhileItIsOpenOnTheMouseThread) {
  // What the callbacks use is declared before the hook, so that it outlives the hook's
  // threads when an assertion ends the test early.
  WindowsTextPrompt prompt;
  std::atomic<bool> open{false};
  std::atomic<bool> asked{false};
  std::atomic<bool> movedWhileOpen{false};
  std::atomic<int> pressesWhileOpen{0};
  std::optional<std::string> answer = "not asked";
  MouseCallbacks callbacks;
  callbacks.on_move = [&](int x, int y) {
    if (open && x + y == 13 && (x == 6 || x == 7)) movedWhileOpen = true;
  };
  callbacks.on_click = [&](int, int, MouseButton, bool pressed) {
    if (open) {
      pressesWhileOpen += pressed;
      return;
    }
    if (pressed || asked.exchange(true)) return;
    open = true;  // as the recording does at a set-text release
    answer = prompt.ask("Ingrese texto", "SetValue");
    open = false;
  };
  HookThread hooks;
  WindowsMouseHook hook(hooks);
  hook.start(callbacks);

  test::sendMouseMove(5, 5);
  ASSERT_TRUE(sendUntil(
      [](int) {
        test::sendMouseButton(MOUSEEVENTF_LEFTDOWN);
        test::sendMouseButton(MOUSEEVENTF_LEFTUP);
      },
      [&] { return open.load(); }));
  HWND dialog = waitForPrompt();
  ASSERT_TRUE(dialog);
  // Each move goes somewhere else, so that a repeated one is a move too.
  EXPECT_TRUE(sendUntil([](int attempt) { test::sendMouseMove(6 + attempt % 2, 7 - attempt % 2); },
                        [&] { return movedWhileOpen.load(); }));
  EXPECT_TRUE(sendUntil(
      [](int) {
        test::sendMouseButton(MOUSEEVENTF_RIGHTDOWN);
        test::sendMouseButton(MOUSEEVENTF_RIGHTUP);
      },
      [&] { return pressesWhileOpen > 0; }));

  // Closed by a click on Cancel, which must reach the dialog through the hook.
  RECT cancel{};
  GetWindowRect(GetDlgItem(dialog, IDCANCEL), &cancel);
  test::sendMouseMove((cancel.left + cancel.right) / 2, (cancel.top + cancel.bottom) / 2);
  ASSERT_TRUE(sendUntil(
      [](int) {
        test::sendMouseButton(MOUSEEVENTF_LEFTDOWN);
        test::sendMouseButton(MOUSEEVENTF_LEFTUP);
      },
      [&] { return !open; }));
  hook.stop();
  EXPECT_EQ(answer, std::nullopt);
}

TEST(TextPrompt, StoppingTheMouseHookClosesAnOpenPrompt) {
  WindowsTextPrompt prompt;
  std::atomic<bool> asked{false};
  std::optional<std::string> answer = "not asked";
  MouseCallbacks callbacks;
  callbacks.on_click = [&](int, int, MouseButton, bool pressed) {
    if (!pressed && !asked.exchange(true)) answer = prompt.ask("Ingrese texto", "SetValue");
  };
  HookThread hooks;
  WindowsMouseHook hook(hooks);
  hook.start(callbacks);
  test::sendMouseButton(MOUSEEVENTF_LEFTDOWN);
  test::sendMouseButton(MOUSEEVENTF_LEFTUP);
  ASSERT_TRUE(waitForPrompt());

  hook.stop();  // returns only once the delivering thread has ended
  EXPECT_EQ(answer, std::nullopt);
  EXPECT_FALSE(FindWindowW(L"#32770", L"SetValue"));
}

}  // namespace
}  // namespace rec
