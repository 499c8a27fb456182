#include "platform/windows/process_path.h"

#include <vector>

#include "platform/windows/wide_text.h"
#include "platform/windows/win_error.h"

namespace rec {
namespace {

struct ProcessHandle {
  HANDLE handle;
  ~ProcessHandle() {
    if (handle) CloseHandle(handle);
  }
};

}  // namespace

std::string processImagePath(DWORD processId) {
  ProcessHandle process{OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId)};
  if (!process.handle) throwLastError("OpenProcess(" + std::to_string(processId) + ")");
  // Paths may exceed MAX_PATH; grow until the name fits.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD size = static_cast<DWORD>(buffer.size());
    if (QueryFullProcessImageNameW(process.handle, 0, buffer.data(), &size))
      return fromWide(std::wstring_view(buffer.data(), size));
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || buffer.size() >= 32768)
      throwLastError("QueryFullProcessImageNameW");
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace rec
