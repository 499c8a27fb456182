#include "platform/linux/walk_trace.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace rec {
namespace {

bool namedInEnvironment() {
  const char* value = std::getenv("RECORDER_TRACE");
  if (!value) return false;
  std::string_view list = value;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (list.substr(0, comma) == "walk") return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

std::atomic<bool> walkTraceFlag{namedInEnvironment()};

void setWalkTrace(bool on) { walkTraceFlag.store(on, std::memory_order_relaxed); }

void walkTraceLine(const std::string& text) {
  // One write a line, so that lines of other threads never cut into it.
  const std::string line = "walk: " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void traceError(const char* call, const GError* error) {
  if (!error || !walkTraceOn()) return;
  walkTraceLine(std::string("GError from ") + call + ": " + (error->message ? error->message : "(no message)"));
}

TracedError::~TracedError() {
  if (!error_) return;
  traceError(call_, error_);
  g_error_free(error_);
}

}  // namespace rec
