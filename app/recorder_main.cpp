#include "app/recorder_main.h"

#include <exception>
#include <iostream>

#include "app/startup.h"

namespace rec {

int recorderMain(const PlatformBuilder& build) noexcept {
  try {
    return build([](Platform& platform) { return runRecorder(platform, stdoutConsole(), std::cerr); });
  } catch (const std::exception& error) {
    std::cerr << "recorder: " << error.what() << std::endl;
  } catch (...) {
    std::cerr << "recorder: the recorder failed to start" << std::endl;
  }
  return 1;
}

}  // namespace rec
