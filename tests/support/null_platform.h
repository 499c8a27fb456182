#pragma once
// A platform with nothing on it: no element under the pointer, hooks that never fire, a
// prompt that cancels. For programs that exercise start-up alone.
#include <functional>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace rec {

class NullDesktop final : public DesktopAutomation {
 public:
  AutomationElement elementUnderPointer() override { return nullptr; }
  bool isSameElement(const AutomationElement&, const AutomationElement&) override { fail(); }
  AutomationElement parentElement(const AutomationElement&) override { fail(); }
  std::string name(const AutomationElement&) override { fail(); }
  std::string className(const AutomationElement&) override { fail(); }
  std::string automationId(const AutomationElement&) override { fail(); }
  std::string controlTypeName(const AutomationElement&) override { fail(); }
  std::int64_t searchDepth(const AutomationElement&) override { fail(); }
  std::int64_t nativeWindowHandle(const AutomationElement&) override { fail(); }
  std::string boundingRectangle(const AutomationElement&) override { fail(); }
  std::string elementHandle(const AutomationElement&, std::int64_t) override { fail(); }
  std::string elementDescription(const AutomationElement&) override { fail(); }
  void captureElementImage(const AutomationElement&, const std::string&) override { fail(); }
  bool focusElement(const AutomationElement&) override { fail(); }
  void drawOutline(const AutomationElement&) override { fail(); }
  bool elementExists(const AutomationElement&) override { fail(); }
  std::string getExecutable(const AutomationElement&) override { fail(); }

 private:
  [[noreturn]] static void fail() { throw PlatformError("no desktop"); }
};

class NullRuntime final : public DesktopRuntime {
 public:
  void initialize() override {}
};

class IdleMouseHook final : public MouseHook {
 public:
  void start(MouseCallbacks) override {}
  void stop() noexcept override {}
};

class IdleKeyHook final : public KeyHook {
 public:
  void registerKeyDown(std::function<void(const std::string&)>) override {}
  void stop() noexcept override {}
};

class CancellingPrompt final : public TextPrompt {
 public:
  std::optional<std::string> ask(const std::string&, const std::string&) override { return std::nullopt; }
};

}  // namespace rec
