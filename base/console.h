#pragma once
#include <string_view>

namespace rec {

// Diagnostic lines on standard output. Never receives key presses or entry texts.
class Console {
 public:
  virtual ~Console() = default;
  virtual void line(std::string_view text) = 0;
};

// Standard output, one whole line per call even from several threads.
Console& stdoutConsole();

}  // namespace rec
