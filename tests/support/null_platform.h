#pragma once
// A platform with nothing on it: a desktop with nothing under the pointer (or one that
// refuses even that query), hooks that never fire, a prompt that cancels, a browser that
// opens nothing. Header-only, so that programs without GoogleTest (start-up probes,
// benchmarks) can use it too.
#include <functional>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace rec {

// Every query about an element throws PlatformError: there are no elements. The pointer
// query finds nothing, or with `refusePointer` throws as well (a desktop that cannot be
// read at all).
class NullDesktop final : public DesktopAutomation {
 public:
  enum Pointer { findsNothing, refusePointer };
  explicit NullDesktop(Pointer pointer = findsNothing) : pointer_(pointer) {}

  AutomationElement elementUnderPointer() override {
    if (pointer_ == refusePointer) fail();
    return nullptr;
  }
  bool isSameElement(const AutomationElement&, const AutomationElement&) override { fail(); }
  AutomationElement parentElement(const AutomationElement&) override { fail(); }
  std::vector<AutomationElement> childElements(const AutomationElement&) override { fail(); }
  std::string name(const AutomationElement&) override { fail(); }
  std::string className(const AutomationElement&) override { fail(); }
  std::string automationId(const AutomationElement&) override { fail(); }
  std::string controlTypeName(const AutomationElement&) override { fail(); }
  std::int64_t searchDepth(const AutomationElement&) override { fail(); }
  std::int64_t nativeWindowHandle(const AutomationElement&) override { fail(); }
  std::string boundingRectangle(const AutomationElement&) override { fail(); }
  std::string elementHandle(const AutomationElement&, std::int64_t) override { fail(); }
  Image captureElementImage(const AutomationElement&) override { fail(); }
  bool focusElement(const AutomationElement&) override { fail(); }
  void drawOutline(const AutomationElement&) override { fail(); }
  bool elementExists(const AutomationElement&) override { fail(); }
  std::string getExecutable(const AutomationElement&) override { fail(); }

 private:
  [[noreturn]] static void fail() { throw PlatformError("no desktop"); }
  Pointer pointer_;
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

class NullBrowser final : public Browser {
 public:
  void open(const std::string&) noexcept override {}
};

// Closes every prompt at once as cancelled.
class CancellingPrompt final : public TextPrompt {
 public:
  std::optional<std::string> ask(const std::string&, const std::string&) override { return std::nullopt; }
};

// Closes every prompt at once with the same text, keeping nothing (for long runs; a test
// that wants to see or time the prompts uses ScriptedPrompt).
class AnsweringPrompt final : public TextPrompt {
 public:
  explicit AnsweringPrompt(std::string answer) : answer_(std::move(answer)) {}
  std::optional<std::string> ask(const std::string&, const std::string&) override { return answer_; }

 private:
  std::string answer_;
};

}  // namespace rec
