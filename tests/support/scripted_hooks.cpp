#include "tests/support/scripted_hooks.h"

namespace rec {

// --- ScriptedDelivery ---

ScriptedDelivery::~ScriptedDelivery() { stop(); }

void ScriptedDelivery::start() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (running_) return;
  running_ = true;
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

void ScriptedDelivery::stop() noexcept {
  std::thread worker;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!running_) return;
    stopping_ = true;
    // Dropped events count as settled, so that drain() does not wait for them.
    settled_ += queue_.size();
    queue_.clear();
    changed_.notify_all();
    if (thread_.get_id() == std::this_thread::get_id()) return;  // joined by the destructor
    worker = std::move(thread_);
    running_ = false;
  }
  if (worker.joinable()) worker.join();
}

bool ScriptedDelivery::running() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return running_ && !stopping_;
}

void ScriptedDelivery::post(std::function<void()> event) {
  std::lock_guard<std::mutex> guard(mutex_);
  ++posted_;
  if (stopping_) {
    ++settled_;
    return;
  }
  queue_.push_back(std::move(event));
  changed_.notify_all();
}

bool ScriptedDelivery::drain(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::size_t target = posted_;
  return changed_.wait_for(lock, timeout, [&] { return settled_ >= target; });
}

std::size_t ScriptedDelivery::callbackErrors() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return errors_;
}

void ScriptedDelivery::deliverOne(std::unique_lock<std::mutex>& lock) {
  std::function<void()> event = std::move(queue_.front());
  queue_.pop_front();
  lock.unlock();
  bool failed = false;
  try {
    event();
  } catch (...) {
    failed = true;
  }
  lock.lock();
  if (failed) ++errors_;
  ++settled_;
  changed_.notify_all();
}

void ScriptedDelivery::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    deliverOne(lock);
  }
}

bool ScriptedDelivery::park() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (thread_.get_id() != std::this_thread::get_id()) return false;
  ++settled_;
  changed_.notify_all();
  return true;
}

void ScriptedDelivery::pumpOnce(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (thread_.get_id() != std::this_thread::get_id()) return;
  // No wake-up on stopping: a dialog left open after stop() must not spin.
  changed_.wait_for(lock, wait, [this] { return !queue_.empty(); });
  while (!stopping_ && !queue_.empty()) deliverOne(lock);
}

void ScriptedDelivery::unpark() {
  std::lock_guard<std::mutex> guard(mutex_);
  // The opening event settles again when its callback returns.
  --settled_;
}

// --- ScriptedMouseHook ---

ScriptedMouseHook::~ScriptedMouseHook() { delivery_.stop(); }

void ScriptedMouseHook::start(MouseCallbacks callbacks) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (startFailure_) {
      std::string text = std::move(*startFailure_);
      startFailure_.reset();
      throw PlatformError(text);
    }
    callbacks_ = std::move(callbacks);
  }
  delivery_.start();
}

void ScriptedMouseHook::stop() noexcept {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    ++stops_;
  }
  delivery_.stop();
}

void ScriptedMouseHook::failStart(std::string text) {
  std::lock_guard<std::mutex> guard(mutex_);
  startFailure_ = std::move(text);
}

bool ScriptedMouseHook::started() const { return delivery_.running(); }

int ScriptedMouseHook::stopCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return stops_;
}

void ScriptedMouseHook::move(int x, int y) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    x_ = x;
    y_ = y;
  }
  delivery_.post([this, x, y] {
    std::function<void(int, int)> cb;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      cb = callbacks_.on_move;
    }
    if (cb) cb(x, y);
  });
}

void ScriptedMouseHook::button(MouseButton which, bool pressed) {
  int x, y;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    x = x_;
    y = y_;
  }
  delivery_.post([this, x, y, which, pressed] {
    std::function<void(int, int, MouseButton, bool)> cb;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      cb = callbacks_.on_click;
    }
    if (cb) cb(x, y, which, pressed);
  });
}

void ScriptedMouseHook::press(MouseButton which) { button(which, true); }
void ScriptedMouseHook::release(MouseButton which) { button(which, false); }

void ScriptedMouseHook::scroll(int dx, int dy) {
  int x, y;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    x = x_;
    y = y_;
  }
  delivery_.post([this, x, y, dx, dy] {
    std::function<void(int, int, int, int)> cb;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      cb = callbacks_.on_scroll;
    }
    if (cb) cb(x, y, dx, dy);
  });
}

bool ScriptedMouseHook::drain(std::chrono::milliseconds timeout) { return delivery_.drain(timeout); }

// --- ScriptedKeyHook ---

ScriptedKeyHook::~ScriptedKeyHook() { delivery_.stop(); }

void ScriptedKeyHook::registerKeyDown(std::function<void(const std::string& key)> callback) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (startFailure_) {
      std::string text = std::move(*startFailure_);
      startFailure_.reset();
      throw PlatformError(text);
    }
    callback_ = std::move(callback);
  }
  delivery_.start();
}

void ScriptedKeyHook::stop() noexcept { delivery_.stop(); }

void ScriptedKeyHook::failStart(std::string text) {
  std::lock_guard<std::mutex> guard(mutex_);
  startFailure_ = std::move(text);
}

bool ScriptedKeyHook::started() const { return delivery_.running(); }

void ScriptedKeyHook::key(std::string name) {
  delivery_.post([this, name = std::move(name)] {
    std::function<void(const std::string&)> cb;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      cb = callback_;
    }
    if (cb) cb(name);
  });
}

bool ScriptedKeyHook::drain(std::chrono::milliseconds timeout) { return delivery_.drain(timeout); }

}  // namespace rec
