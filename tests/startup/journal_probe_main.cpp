// The recorder's start-up over the scripted desktop's sample scene, with its journal on
// the real file system, driven by lines on standard input: "point NAME" (button, edit,
// pane or window) puts the pointer there, "press" presses and releases the left button.
// The prompt answers every set-text press with "typed in the prompt".
#include <iostream>
#include <string>
#include <thread>

#include "app/startup.h"
#include "platform/linux/journal_file_linux.h"
#include "platform/platform.h"
#include "platform/program_path.h"
#include "tests/support/null_platform.h"
#include "tests/support/scripted_desktop.h"
#include "tests/support/scripted_hooks.h"

int main() {
  try {
    rec::ScriptedDesktop desktop;
    const rec::SampleScene scene = rec::addSampleScene(desktop);
    desktop.pointAt(scene.button);
    rec::NullRuntime runtime;
    rec::ScriptedMouseHook mouse;
    rec::ScriptedKeyHook keys;
    rec::AnsweringPrompt prompt("typed in the prompt");
    rec::NullBrowser browser;
    rec::LinuxJournalFiles files;
    rec::Platform platform{runtime, desktop, mouse, keys, prompt, browser, rec::programBaseDirectory()};
    platform.journalFiles = &files;
    std::thread([&] {
      for (std::string line; std::getline(std::cin, line);) {
        if (line == "press") {
          mouse.press();
          mouse.release();
          (void)mouse.drain();
        } else if (line == "point button") {
          desktop.pointAt(scene.button);
        } else if (line == "point edit") {
          desktop.pointAt(scene.edit);
        } else if (line == "point pane") {
          desktop.pointAt(scene.pane);
        } else if (line == "point window") {
          desktop.pointAt(scene.window);
        }
      }
    }).detach();
    return rec::runRecorder(platform, rec::stdoutConsole(), std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "journal_probe: " << e.what() << '\n';
    return 1;
  }
}
