#include <windows.h>

#include <iostream>

#include "platform/program_path.h"
#include "platform/windows/browser_windows.h"
#include "platform/windows/com_runtime.h"
#include "platform/windows/dpi_awareness.h"
#include "platform/windows/low_level_hooks.h"
#include "platform/windows/text_prompt_windows.h"
#include "platform/windows/uia_desktop.h"
#include "service/startup.h"

int main() {
  // Before any window or coordinate exists.
  rec::enablePerMonitorDpiAwareness();
  // The diagnostic lines are UTF-8 (selector texts, error texts).
  SetConsoleOutputCP(CP_UTF8);
  try {
    rec::UiaDesktop desktop;
    rec::ComRuntime runtime(desktop);
    rec::HookThread hooks;
    rec::WindowsMouseHook mouseHook(hooks);
    rec::WindowsKeyHook keyHook(hooks);
    rec::WindowsTextPrompt prompt;
    rec::WindowsBrowser browser;
    rec::Platform platform{runtime, desktop, mouseHook, keyHook, prompt, browser,
                           rec::programBaseDirectory()};
    return rec::runRecorder(platform, rec::stdoutConsole(), std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "recorder: " << e.what() << '\n';
    return 1;
  }
}
