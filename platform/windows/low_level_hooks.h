#pragma once
#include <windows.h>

#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "platform/input_hooks.h"

namespace rec {

// The one thread that installs the low-level mouse and keyboard hooks and pumps the
// messages through which Windows calls them. Its hook procedures only post each event
// to the delivering thread and return at once: a slow hook is silently removed.
class HookThread {
 public:
  HookThread() = default;
  HookThread(const HookThread&) = delete;
  HookThread& operator=(const HookThread&) = delete;
  ~HookThread();

  // WH_MOUSE_LL or WH_KEYBOARD_LL. Throws PlatformError.
  void install(int hookId);
  void remove(int hookId) noexcept;

 private:
  void run(std::promise<DWORD>* started) noexcept;
  void ensureRunning();
  DWORD post(UINT message, int hookId);

  std::mutex mutex_;
  std::thread thread_;
  DWORD threadId_ = 0;
};

// Calls on_move, on_click and on_scroll in event order on its delivering thread, which
// owns a message-only window: a modal loop on that thread (the text prompt) keeps
// dispatching to it, so events still arrive while the prompt is open.
class WindowsMouseHook : public MouseHook {
 public:
  explicit WindowsMouseHook(HookThread& hooks) : hooks_(hooks) {}
  ~WindowsMouseHook() override { stop(); }

  void start(MouseCallbacks callbacks) override;
  void stop() noexcept override;

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void deliver(UINT message, WPARAM wParam, LPARAM lParam) noexcept;

  HookThread& hooks_;
  MouseCallbacks callbacks_;
  std::thread thread_;
  HWND window_ = nullptr;
};

// Calls the key callback with the key's name ("esc", "a", "enter", ...) on a thread of
// its own, for every key-down event.
class WindowsKeyHook : public KeyHook {
 public:
  explicit WindowsKeyHook(HookThread& hooks) : hooks_(hooks) {}
  ~WindowsKeyHook() override { stop(); }

  void registerKeyDown(std::function<void(const std::string& key)> callback) override;
  void stop() noexcept override;

 private:
  void run(std::promise<DWORD>* started) noexcept;

  HookThread& hooks_;
  std::mutex mutex_;
  std::function<void(const std::string&)> callback_;
  std::thread thread_;
  DWORD threadId_ = 0;
};

}  // namespace rec
