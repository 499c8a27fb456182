#include "service/desktop_startup.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "capture/element_capture.h"
#include "recording/capture_modes.h"

namespace rec {
namespace {

[[noreturn]] void endStartup(const char* step, const std::exception& error) {
  throw std::runtime_error(std::string(step) + ": " + error.what());
}

}  // namespace

void desktopStartup(AppContext& app, Platform& platform) {
  try {
    platform.runtime.initialize();
  } catch (const std::exception& error) {
    endStartup("cannot initialise the desktop runtime", error);
  }

  // Only the pointer query's failure comes out of the capture.
  try {
    getElementData(app);
  } catch (const std::exception& error) {
    endStartup("cannot find the element under the pointer", error);
  }

  try {
    platform.keyHook.registerKeyDown([&app](const std::string& key) { key_press(app, key); });
  } catch (const std::exception& error) {
    endStartup("cannot install the key hook", error);
  }

  MouseCallbacks callbacks;
  callbacks.on_move = [&app](int x, int y) { on_move(app, x, y); };
  callbacks.on_click = [&app](int x, int y, MouseButton button, bool pressed) {
    on_click(app, x, y, button, pressed);
  };
  callbacks.on_scroll = [](int, int, int, int) {};
  try {
    platform.mouseHook.start(std::move(callbacks));
  } catch (const std::exception& error) {
    platform.mouseHook.stop();
    app.console.line(error.what());
  }
}

}  // namespace rec
