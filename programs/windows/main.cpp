// The Windows program: UI Automation, low-level hooks and Win32 behind the platform
// interfaces.
#include "app/recorder_main.h"
#include "platform/program_path.h"
#include "platform/windows/browser_windows.h"
#include "platform/windows/com_runtime.h"
#include "platform/windows/console_events.h"
#include "platform/windows/console_output.h"
#include "platform/windows/dpi_awareness.h"
#include "platform/windows/journal_file_windows.h"
#include "platform/windows/low_level_hooks.h"
#include "platform/windows/text_prompt_windows.h"
#include "platform/windows/uia_desktop.h"

int main(int argc, char** argv) {
  // Before any window or coordinate exists.
  rec::enablePerMonitorDpiAwareness();
  // Before the code page: a console close waits for this to go, by when the code page
  // is back.
  rec::ConsoleStopEvents consoleEvents;
  // The diagnostic lines are UTF-8 (selector texts, error texts).
  rec::Utf8ConsoleOutput utf8Console;
  const rec::ProgramNotes notes{
      "It needs an interactive Windows desktop session: UI Automation shows the\n"
      "applications' elements, and the mouse and keyboard hooks see the clicks and keys.\n",
      {}};
  return rec::recorderMain(argc, argv, notes, [](const auto& serve) {
    rec::UiaDesktop desktop;
    rec::ComRuntime runtime(desktop);
    rec::HookThread hooks;
    rec::WindowsMouseHook mouseHook(hooks);
    rec::WindowsKeyHook keyHook(hooks);
    rec::WindowsTextPrompt prompt;
    rec::WindowsBrowser browser;
    rec::Platform platform{runtime, desktop, mouseHook, keyHook, prompt, browser,
                           rec::programBaseDirectory()};
    rec::WindowsJournalFiles journalFiles;
    platform.journalFiles = &journalFiles;
    return serve(platform);
  });
}
