#pragma once
#include <windows.h>
#include <uiautomationclient.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace rec {

// Current reads of an element that the caller waits for no longer than a bound, for
// when UI Automation gives no time-out of ours (CUIAutomation before Windows 8): each
// read runs on a thread of its own in the multithreaded apartment, which a hung
// provider may hold for UI Automation's own time-out after the caller stopped waiting.
// Destroying it waits for those threads.
class BoundedReads {
 public:
  BoundedReads() = default;
  BoundedReads(const BoundedReads&) = delete;
  BoundedReads& operator=(const BoundedReads&) = delete;
  ~BoundedReads();

  // The element's get_CurrentProcessId within `bound`; UIA_E_TIMEOUT when it did not
  // answer in time. Called on the element's apartment, whose calls are served meanwhile.
  [[nodiscard]] HRESULT currentProcessId(IUIAutomationElement* element, std::chrono::milliseconds bound);

 private:
  struct Read;
  struct Running {
    std::thread thread;
    std::shared_ptr<Read> read;
  };
  std::mutex mutex_;
  std::vector<Running> running_;
};

}  // namespace rec
