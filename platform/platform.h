#pragma once
#include <string>

#include "platform/browser.h"
#include "platform/desktop_automation.h"
#include "platform/desktop_runtime.h"
#include "platform/input_hooks.h"
#include "platform/journal_file.h"
#include "platform/text_prompt.h"

namespace rec {

// The services a program's main() picks for its platform and hands to start-up.
struct Platform {
  DesktopRuntime& runtime;
  DesktopAutomation& desktop;
  MouseHook& mouseHook;
  KeyHook& keyHook;
  TextPrompt& prompt;
  Browser& browser;
  // The program's base directory, ending in the path separator.
  std::string basePath;
  // Where the recording is kept as it grows; none: in memory only.
  JournalFiles* journalFiles = nullptr;
};

}  // namespace rec
