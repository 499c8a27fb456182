#pragma once
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/console.h"
#include "platform/input_hooks.h"

namespace rec {

// Counts the events a hook procedure could not post and says so on the console once,
// so that a dropped click is never silent and the console is not flooded.
class LostEvents {
 public:
  void lose() noexcept;
  // "<what> lost <n> events: its message queue was full", the first time any was lost.
  void reportOnce(Console& console, std::string_view what) noexcept;

 private:
  std::atomic<unsigned long> count_{0};
  std::atomic<bool> reported_{false};
};

// A manual-reset event that tells a pumping thread to end. Throws PlatformError.
class StopSignal {
 public:
  StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;
  ~StopSignal();
  void set() noexcept { SetEvent(event_); }
  void reset() noexcept { ResetEvent(event_); }
  [[nodiscard]] HANDLE handle() const noexcept { return event_; }

 private:
  HANDLE event_;
};

// How the hook thread watches for hooks that the system removed in silence (one that
// exceeds LowLevelHooksTimeout is, with no word to the application): input that went
// on for longer than `unseenLimit` past the last event any hook saw, looked at every
// `every`. `lastInput` gives the tick count of the system's last input; the tests give
// their own.
struct HookWatch {
  std::function<DWORD()> lastInput = systemLastInput;
  std::chrono::milliseconds every{1000};
  std::chrono::milliseconds unseenLimit{3000};

  // GetLastInputInfo's time; 0 when it fails.
  static DWORD systemLastInput() noexcept;
};

// The one thread that installs the low-level mouse and keyboard hooks and pumps the
// messages through which Windows calls them. Its hook procedures only post each event
// to the delivering thread and return at once: a slow hook is silently removed. When
// the watch finds one removed, the thread puts it back and says so once on the console.
class HookThread {
 public:
  explicit HookThread(Console& console = stdoutConsole(), HookWatch watch = {})
      : console_(console), watch_(std::move(watch)) {}
  HookThread(const HookThread&) = delete;
  HookThread& operator=(const HookThread&) = delete;
  ~HookThread();

  // WH_MOUSE_LL or WH_KEYBOARD_LL. Throws PlatformError.
  void install(int hookId);
  void remove(int hookId) noexcept;
  // For the tests: the hook goes as the system removes one, its handle kept.
  void dropSilently(int hookId);
  // How many times the watch has put the hooks back.
  [[nodiscard]] unsigned long putBacks() const noexcept { return putBacks_.load(); }

 private:
  struct Hooks;
  void run(std::promise<DWORD>* started) noexcept;
  void ensureRunning();
  DWORD post(UINT message, int hookId);
  void watch(Hooks& hooks) noexcept;

  Console& console_;
  HookWatch watch_;
  std::atomic<unsigned long> putBacks_{0};
  std::mutex mutex_;
  StopSignal stop_;
  std::thread thread_;
  DWORD threadId_ = 0;
};

// Calls on_move, on_click and on_scroll in event order on its delivering thread, which
// owns a message-only window: a modal loop on that thread (the text prompt) keeps
// dispatching to it, so events still arrive while the prompt is open.
class WindowsMouseHook : public MouseHook {
 public:
  explicit WindowsMouseHook(HookThread& hooks, Console& console = stdoutConsole())
      : hooks_(hooks), console_(console) {}
  ~WindowsMouseHook() override { stop(); }

  void start(MouseCallbacks callbacks) override;
  void stop() noexcept override;

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void deliver(UINT message, WPARAM wParam, LPARAM lParam) noexcept;

  HookThread& hooks_;
  Console& console_;
  MouseCallbacks callbacks_;
  StopSignal stop_;
  std::thread thread_;
  HWND window_ = nullptr;
};

// Calls the key callback with the key's name ("esc", "a", "enter", ...) on a thread of
// its own, for every key-down event.
class WindowsKeyHook : public KeyHook {
 public:
  explicit WindowsKeyHook(HookThread& hooks, Console& console = stdoutConsole())
      : hooks_(hooks), console_(console) {}
  ~WindowsKeyHook() override { stop(); }

  void registerKeyDown(std::function<void(const std::string& key)> callback) override;
  void stop() noexcept override;

 private:
  void run(std::promise<DWORD>* started) noexcept;

  HookThread& hooks_;
  Console& console_;
  std::mutex mutex_;
  StopSignal stop_;
  std::function<void(const std::string&)> callback_;
  std::thread thread_;
  DWORD threadId_ = 0;
};

}  // namespace rec
