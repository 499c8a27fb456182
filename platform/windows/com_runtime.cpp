#include "platform/windows/com_runtime.h"

#include <objbase.h>

#include "platform/windows/win_error.h"

namespace rec {

void ComRuntime::initialize() {
  checkHresult(CoInitialize(nullptr), "CoInitialize");
  desktop_.connect();
}

}  // namespace rec
