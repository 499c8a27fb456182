#include "platform/windows/element_presence.h"

#include <thread>

#include "platform/windows/win_error.h"

namespace rec {

bool isVanishedElement(HRESULT hr) {
  constexpr HRESULT elementNotAvailable = static_cast<HRESULT>(0x80040201L);
  return hr == elementNotAvailable || hr == RPC_E_DISCONNECTED || hr == CO_E_OBJNOTCONNECTED ||
         hr == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) || hr == RPC_E_SERVER_DIED ||
         hr == RPC_E_SERVER_DIED_DNE;
}

bool answersWithin(const std::function<HRESULT()>& read, std::chrono::milliseconds wait,
                   std::chrono::milliseconds interval, std::string_view call) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + wait;
  for (;;) {
    const HRESULT hr = read();
    if (SUCCEEDED(hr)) return true;
    if (clock::now() >= deadline) {
      if (isVanishedElement(hr)) return false;
      throwHresult(call, hr);
    }
    std::this_thread::sleep_for(interval);
  }
}

}  // namespace rec
