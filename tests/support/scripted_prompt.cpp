#include "tests/support/scripted_prompt.h"

#include <algorithm>

namespace rec {

std::optional<std::string> ScriptedPrompt::ask(const std::string& prompt, const std::string& caption) {
  Open self;
  ModalLoop* loop = nullptr;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    shown_.push_back({prompt, caption});
    if (autoAnswer_) {
      changed_.notify_all();
      return autoResult_;
    }
    loop = loop_;
  }
  // Open and parked in one step, so that a test that saw the prompt open and then
  // drains the hook does not wait on the event that opened it.
  std::unique_lock<std::mutex> lock(mutex_);
  open_.push_back(&self);
  bool parked = loop && loop->park();
  self.parked = parked;
  changed_.notify_all();
  while (!self.closed) {
    if (parked) {
      lock.unlock();
      loop->pumpOnce(std::chrono::milliseconds(2));
      lock.lock();
    } else {
      changed_.wait(lock);
    }
  }
  std::erase(open_, &self);
  changed_.notify_all();
  return self.result;
}

bool ScriptedPrompt::answer(std::string text) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (open_.empty()) return false;
  Open* top = open_.back();
  open_.pop_back();
  top->result = std::move(text);
  top->closed = true;
  if (top->parked) loop_->unpark();
  changed_.notify_all();
  return true;
}

bool ScriptedPrompt::cancel() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (open_.empty()) return false;
  Open* top = open_.back();
  open_.pop_back();
  top->result.reset();
  top->closed = true;
  if (top->parked) loop_->unpark();
  changed_.notify_all();
  return true;
}

void ScriptedPrompt::autoAnswer(std::optional<std::string> result) {
  std::lock_guard<std::mutex> guard(mutex_);
  autoAnswer_ = true;
  autoResult_ = std::move(result);
}

void ScriptedPrompt::stopAutoAnswer() {
  std::lock_guard<std::mutex> guard(mutex_);
  autoAnswer_ = false;
}

bool ScriptedPrompt::isOpen() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return !open_.empty();
}

bool ScriptedPrompt::waitUntilOpen(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return !open_.empty(); });
}

bool ScriptedPrompt::waitUntilShown(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return shown_.size() >= count; });
}

std::vector<PromptShown> ScriptedPrompt::shown() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return shown_;
}

void ScriptedPrompt::setModalLoop(ModalLoop* loop) {
  std::lock_guard<std::mutex> guard(mutex_);
  loop_ = loop;
}

}  // namespace rec
