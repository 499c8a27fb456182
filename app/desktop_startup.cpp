#include "app/desktop_startup.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "capture/element_capture.h"
#include "platform/platform_error.h"
#include "recording/capture_modes.h"

namespace rec {
namespace {

// Ends the program with a line that names the step and its cause.
[[noreturn]] void endStartup(const char* step) {
  try {
    throw;
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string(step) + ": " + error.what());
  } catch (...) {
    throw std::runtime_error(std::string(step) + ": unknown error");
  }
}

}  // namespace

void desktopStartup(AppContext& app, Platform& platform) {
  try {
    platform.runtime.initialize();
  } catch (...) {
    endStartup("cannot initialise the desktop runtime");
  }

  // Only the pointer query's failure comes out of the capture.
  try {
    getElementData(app);
  } catch (const ApplicationNotAnswering& error) {
    // A hung application under the pointer leaves the record empty until a later
    // capture succeeds; it is no reason to end the program.
    app.console.line(std::string("eeror ") + error.what());
  } catch (...) {
    endStartup("cannot find the element under the pointer");
  }

  try {
    platform.keyHook.registerKeyDown([&app](const std::string& key) { key_press(app, key); });
  } catch (...) {
    endStartup("cannot install the key hook");
  }

  MouseCallbacks callbacks;
  callbacks.on_move = [&app](int x, int y) { on_move(app, x, y); };
  callbacks.on_click = [&app](int x, int y, MouseButton button, bool pressed) {
    on_click(app, x, y, button, pressed);
  };
  callbacks.on_scroll = [](int, int, int, int) {};
  // The recording stays: the page can still read the list and fetch the bot.
  callbacks.on_lost = [&app](const std::string& why) {
    app.console.line(why + ": the hooks and capture have stopped; the list and the bot can still be read");
  };
  try {
    platform.mouseHook.start(std::move(callbacks));
  } catch (const std::exception& error) {
    platform.mouseHook.stop();
    app.console.line(error.what());
  } catch (...) {
    platform.mouseHook.stop();
    app.console.line("the mouse hook could not be started");
  }
}

}  // namespace rec
