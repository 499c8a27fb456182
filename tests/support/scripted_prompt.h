#pragma once
// A text prompt that the test holds open and answers.
//
//   ScriptedPrompt prompt;
//   ... a release opens it on the hook thread ...
//   ASSERT_TRUE(prompt.waitUntilOpen());
//   prompt.answer("hello");            // or prompt.cancel()
//
//   prompt.autoAnswer("typed");        // every later prompt answers at once
//
// While a prompt is open on a ScriptedMouseHook's delivery thread (the fixture wires
// this), the hook keeps delivering events, as the modal loop of a real dialog does.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/text_prompt.h"

namespace rec {

// What a modal dialog's loop does for the thread that shows it: keep delivering the
// events that arrive meanwhile. ScriptedMouseHook implements it.
class ModalLoop {
 public:
  virtual ~ModalLoop() = default;
  // Called when a dialog opens; false when the calling thread is not the loop's thread
  // (the dialog then just waits).
  virtual bool park() = 0;
  // Delivers what is queued, waiting at most `wait` for something to arrive.
  virtual void pumpOnce(std::chrono::milliseconds wait) = 0;
  // The dialog was answered: the event that opened it is no longer settled.
  virtual void unpark() = 0;
};

struct PromptShown {
  std::string prompt;
  std::string caption;
};

class ScriptedPrompt : public TextPrompt {
 public:
  std::optional<std::string> ask(const std::string& prompt, const std::string& caption) override;

  // Close the open prompt (the most recent one if several are open) with a text, or as
  // cancelled. False when no prompt is open.
  bool answer(std::string text);
  bool cancel();
  // Every later prompt closes at once with this result (nullopt: cancelled); stopAutoAnswer
  // goes back to holding prompts open.
  void autoAnswer(std::optional<std::string> result);
  void stopAutoAnswer();

  [[nodiscard]] bool isOpen() const;
  // Waits until a prompt is open (or until `count` prompts have been shown in all).
  [[nodiscard]] bool waitUntilOpen(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  [[nodiscard]] bool waitUntilShown(std::size_t count,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Every prompt shown so far, in order.
  std::vector<PromptShown> shown() const;

  void setModalLoop(ModalLoop* loop);

 private:
  struct Open {
    bool closed = false;
    bool parked = false;
    std::optional<std::string> result;
  };

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Open*> open_;
  std::vector<PromptShown> shown_;
  bool autoAnswer_ = false;
  std::optional<std::string> autoResult_;
  ModalLoop* loop_ = nullptr;
};

}  // namespace rec
