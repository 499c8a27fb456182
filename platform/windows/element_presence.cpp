#include "platform/windows/element_presence.h"

#include <algorithm>
#include <thread>

#include "platform/windows/win_error.h"

namespace rec {

bool isVanishedElement(HRESULT hr) {
  switch (static_cast<unsigned long>(hr)) {
    case uiaElementNotAvailable:
    case static_cast<unsigned long>(RPC_E_DISCONNECTED):
    case static_cast<unsigned long>(CO_E_OBJNOTCONNECTED):
    case static_cast<unsigned long>(RPC_E_SERVER_DIED):
    case static_cast<unsigned long>(RPC_E_SERVER_DIED_DNE):
    case static_cast<unsigned long>(HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE)):
    case static_cast<unsigned long>(HRESULT_FROM_WIN32(RPC_S_CALL_FAILED)):
    case static_cast<unsigned long>(HRESULT_FROM_WIN32(RPC_S_CALL_FAILED_DNE)):
    case static_cast<unsigned long>(HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE)):
      return true;
    default:
      return false;
  }
}

bool isTimedOut(HRESULT hr) {
  return static_cast<unsigned long>(hr) == uiaTimeout || hr == HRESULT_FROM_WIN32(ERROR_TIMEOUT);
}

bool answersWithin(const std::function<HRESULT(std::chrono::milliseconds left)>& read,
                   std::chrono::milliseconds wait, std::chrono::milliseconds interval,
                   std::string_view call) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + wait;
  for (;;) {
    const auto left = std::max(milliseconds(1), duration_cast<milliseconds>(deadline - steady_clock::now()));
    const HRESULT hr = read(left);
    if (SUCCEEDED(hr)) return true;
    // A hung application would time out again: asking once more only makes the wait longer.
    if (isTimedOut(hr)) return false;
    const auto now = steady_clock::now();
    if (now >= deadline) {
      if (isVanishedElement(hr)) return false;
      throwHresult(call, hr);
    }
    std::this_thread::sleep_for(std::min(interval, duration_cast<milliseconds>(deadline - now) + milliseconds(1)));
  }
}

}  // namespace rec
