// The recorder's start-up with a desktop that has nothing under the pointer, hooks that
// never fire and a prompt that cancels; the browser is the real one (xdg-open on PATH).
#include <iostream>

#include "platform/linux/browser_linux.h"
#include "platform/platform.h"
#include "platform/program_path.h"
#include "app/startup.h"
#include "tests/support/null_platform.h"

int main() {
  try {
    rec::NullRuntime runtime;
    rec::NullDesktop desktop;
    rec::IdleMouseHook mouseHook;
    rec::IdleKeyHook keyHook;
    rec::CancellingPrompt prompt;
    rec::LinuxBrowser browser;
    rec::Platform platform{runtime, desktop, mouseHook, keyHook, prompt, browser, rec::programBaseDirectory()};
    return rec::runRecorder(platform, rec::stdoutConsole(), std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "startup_probe: " << e.what() << '\n';
    return 1;
  }
}
