#include "platform/windows/console_output.h"

#include <windows.h>

namespace rec {

Utf8ConsoleOutput::Utf8ConsoleOutput() noexcept : previous_(GetConsoleOutputCP()) {
  SetConsoleOutputCP(CP_UTF8);
}

Utf8ConsoleOutput::~Utf8ConsoleOutput() {
  if (previous_ != 0) SetConsoleOutputCP(previous_);
}

}  // namespace rec
