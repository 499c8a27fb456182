#include "platform/windows/bounded_reads.h"

#include <atomic>
#include <system_error>

#include "platform/windows/com_values.h"
#include "platform/windows/win_error.h"

namespace rec {

struct BoundedReads::Read {
  Read() : answered(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  Read(const Read&) = delete;
  Read& operator=(const Read&) = delete;
  ~Read() {
    if (answered) CloseHandle(answered);
    if (stream) stream->Release();
  }
  HANDLE answered;
  IStream* stream = nullptr;  // the element, marshalled for the reading thread
  std::atomic<HRESULT> result{E_PENDING};
  std::atomic<bool> done{false};
};

BoundedReads::~BoundedReads() {
  std::lock_guard lock(mutex_);
  for (Running& running : running_) running.thread.join();
}

HRESULT BoundedReads::currentProcessId(IUIAutomationElement* element, std::chrono::milliseconds bound) {
  std::lock_guard lock(mutex_);
  std::erase_if(running_, [](Running& running) {
    if (!running.read->done.load()) return false;
    running.thread.join();
    return true;
  });
  auto read = std::make_shared<Read>();
  if (!read->answered) return HRESULT_FROM_WIN32(GetLastError());
  HRESULT hr = CoMarshalInterThreadInterfaceInStream(__uuidof(IUIAutomationElement), element, &read->stream);
  if (FAILED(hr)) return hr;
  running_.reserve(running_.size() + 1);  // so that nothing throws once the thread runs
  try {
    std::thread thread([read] {
      const HRESULT apartment = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      HRESULT result = apartment;
      if (SUCCEEDED(apartment)) {
        ComPtr<IUIAutomationElement> own;
        result = CoGetInterfaceAndReleaseStream(read->stream, IID_PPV_ARGS(&own));
        read->stream = nullptr;
        int processId = 0;
        if (SUCCEEDED(result)) result = own->get_CurrentProcessId(&processId);
        own.Reset();
        CoUninitialize();
      }
      read->result.store(result);
      read->done.store(true);
      SetEvent(read->answered);
    });
    running_.push_back({std::move(thread), read});
  } catch (const std::system_error&) {
    return E_OUTOFMEMORY;
  }
  // Waits while serving the calls made to this apartment (a proxy's, should the
  // element not be free-threaded).
  DWORD index = 0;
  hr = CoWaitForMultipleHandles(0, static_cast<DWORD>(bound.count()), 1, &read->answered, &index);
  if (hr == RPC_S_CALLPENDING) return static_cast<HRESULT>(uiaTimeout);
  if (FAILED(hr)) return hr;
  return read->result.load();
}

}  // namespace rec
