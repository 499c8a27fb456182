#include "base/console.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace rec {
namespace {

class StdoutConsole final : public Console {
 public:
  void line(std::string_view text) override {
    std::string whole(text);
    whole.push_back('\n');
    std::lock_guard<std::mutex> guard(mutex_);
    std::fwrite(whole.data(), 1, whole.size(), stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

}  // namespace

Console& stdoutConsole() {
  static StdoutConsole console;
  return console;
}

}  // namespace rec
