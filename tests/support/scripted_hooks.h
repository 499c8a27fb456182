#pragma once
// Input hooks that the test drives. Each delivers on a thread of its own, in the order
// the test queued the events, as the platform hooks do.
//
//   ScriptedMouseHook mouse;   // start() is called by desktopStartup (or the test)
//   mouse.move(10, 20);
//   mouse.press();             // left button at the last moved position
//   mouse.release();
//   ASSERT_TRUE(mouse.drain()); // everything queued so far has been delivered
//
//   ScriptedKeyHook keys;
//   keys.key("esc");
//   ASSERT_TRUE(keys.drain());
//
// Events queued before start() wait for it; after stop() they are dropped. stop() waits
// for a callback in progress, so cancel an open prompt first (the fixture does). An
// exception that escapes a callback is caught and counted (callbackErrors()), since a
// real hook would lose it; tests can check that it stays 0.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/input_hooks.h"
#include "tests/support/scripted_prompt.h"

namespace rec {

// One delivering thread with a queue; shared by both hooks.
class ScriptedDelivery {
 public:
  ScriptedDelivery() = default;
  ~ScriptedDelivery();
  ScriptedDelivery(const ScriptedDelivery&) = delete;
  ScriptedDelivery& operator=(const ScriptedDelivery&) = delete;

  void start();
  void stop() noexcept;
  bool running() const;
  void post(std::function<void()> event);
  // True once every event queued before the call has been delivered: its callback
  // returned, or it is parked in a modal loop (an open prompt).
  [[nodiscard]] bool drain(std::chrono::milliseconds timeout);
  std::size_t callbackErrors() const;

  bool park();
  void pumpOnce(std::chrono::milliseconds wait);
  void unpark();

 private:
  void run();
  // Delivers one queued event with `lock` held on entry and exit.
  void deliverOne(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  std::size_t posted_ = 0;
  std::size_t settled_ = 0;
  std::size_t errors_ = 0;
  bool running_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

class ScriptedMouseHook : public MouseHook, public ModalLoop {
 public:
  ~ScriptedMouseHook() override;

  void start(MouseCallbacks callbacks) override;
  void stop() noexcept override;

  // The next start() throws PlatformError(text) and starts nothing.
  void failStart(std::string text);
  bool started() const;
  int stopCount() const;

  void move(int x, int y);
  void press(MouseButton button = MouseButton::left);
  void release(MouseButton button = MouseButton::left);
  void click(MouseButton button = MouseButton::left) { press(button); release(button); }
  void scroll(int dx, int dy);
  [[nodiscard]] bool drain(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  std::size_t callbackErrors() const { return delivery_.callbackErrors(); }

  // ModalLoop: lets a ScriptedPrompt opened on the delivery thread keep delivering.
  bool park() override { return delivery_.park(); }
  void pumpOnce(std::chrono::milliseconds wait) override { delivery_.pumpOnce(wait); }
  void unpark() override { delivery_.unpark(); }

 private:
  void button(MouseButton button, bool pressed);

  mutable std::mutex mutex_;
  MouseCallbacks callbacks_;
  std::optional<std::string> startFailure_;
  int x_ = 0;
  int y_ = 0;
  int stops_ = 0;
  ScriptedDelivery delivery_;
};

class ScriptedKeyHook : public KeyHook {
 public:
  ~ScriptedKeyHook() override;

  void registerKeyDown(std::function<void(const std::string& key)> callback) override;
  void stop() noexcept override;

  // The next registerKeyDown() throws PlatformError(text).
  void failStart(std::string text);
  bool started() const;

  void key(std::string name);
  [[nodiscard]] bool drain(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  std::size_t callbackErrors() const { return delivery_.callbackErrors(); }

 private:
  mutable std::mutex mutex_;
  std::function<void(const std::string&)> callback_;
  std::optional<std::string> startFailure_;
  ScriptedDelivery delivery_;
};

}  // namespace rec
