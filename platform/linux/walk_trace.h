#pragma once
// RECORDER_TRACE=walk: each decision of the walk to the element under the pointer (the
// window and why, each level's candidates and verdict, the popup rule, the kept answers
// taken again) and every GError it meets, on standard error, so that a report of a wrong
// element can be read. Names of elements and windows are traced, never texts or values.
// Off (the default), a trace point costs one test of a flag.
#include <glib.h>

#include <atomic>
#include <string>

#include "platform/linux/screen_rect.h"

namespace rec {

// Set from RECORDER_TRACE (a comma-separated list of what to trace) as the program starts.
extern std::atomic<bool> walkTraceFlag;
[[nodiscard]] inline bool walkTraceOn() { return walkTraceFlag.load(std::memory_order_relaxed); }
void walkTraceLine(const std::string& text);
// For tests: on or off from now on, whatever the environment said.
void setWalkTrace(bool on);

// `text` is called only when the trace is on.
template <typename Text>
inline void traceWalk(Text text) {
  if (walkTraceOn()) walkTraceLine(text());
}

// The text of a GError a call of the walk met (the caller still owns it).
void traceError(const char* call, const GError* error);

// The GError place for a libatspi call whose failure the walk takes as "no answer": none
// while the trace is off (nothing is made or freed); on, the error is traced and freed.
class TracedError {
 public:
  explicit TracedError(const char* call) : call_(call) {}
  ~TracedError();
  TracedError(const TracedError&) = delete;
  TracedError& operator=(const TracedError&) = delete;
  GError** out() { return walkTraceOn() ? &error_ : nullptr; }

 private:
  const char* call_;
  GError* error_ = nullptr;
};

}  // namespace rec
