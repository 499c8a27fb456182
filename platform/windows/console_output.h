#pragma once

namespace rec {

// Switches the console's output code page to UTF-8 for the program's lifetime and puts
// back the one it found, so the user's console is left as it was.
class Utf8ConsoleOutput {
 public:
  Utf8ConsoleOutput() noexcept;
  ~Utf8ConsoleOutput();
  Utf8ConsoleOutput(const Utf8ConsoleOutput&) = delete;
  Utf8ConsoleOutput& operator=(const Utf8ConsoleOutput&) = delete;

 private:
  unsigned previous_;
};

}  // namespace rec
