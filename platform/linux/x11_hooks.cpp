#include "platform/linux/x11_hooks.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include "platform/linux/key_names.h"
#include "platform/linux/own_input.h"

namespace rec {

void X11MouseHook::start(MouseCallbacks callbacks) {
  InputMonitor::Lost lost = [onLost = callbacks.on_lost] {
    if (onLost) onLost(kDisplayGone);
  };
  monitor_.start(InputMonitor::Events::pointer,
                 [cb = std::move(callbacks)](Display*, const InputEvent& event) {
                   switch (event.type) {
                     case InputEvent::Type::motion:
                       if (cb.on_move) cb.on_move(event.x, event.y);
                       return;
                     case InputEvent::Type::buttonPress:
                     case InputEvent::Type::buttonRelease:
                       break;
                     case InputEvent::Type::keyPress:
                       return;
                   }
                   const bool pressed = event.type == InputEvent::Type::buttonPress;
                   // A replay's own click is never recorded, whatever mode is armed.
                   if (ownInput().takeButton(event.detail, event.x, event.y, pressed)) return;
                   // Buttons 4 to 7 are the wheel's steps: one press each, no release that counts.
                   if (event.detail >= 4 && event.detail <= 7) {
                     if (!pressed || !cb.on_scroll) return;
                     const int dx = event.detail == 6 ? -1 : event.detail == 7 ? 1 : 0;
                     const int dy = event.detail == 4 ? 1 : event.detail == 5 ? -1 : 0;
                     cb.on_scroll(event.x, event.y, dx, dy);
                     return;
                   }
                   const MouseButton button = event.detail == 1   ? MouseButton::left
                                              : event.detail == 2 ? MouseButton::middle
                                              : event.detail == 3 ? MouseButton::right
                                                                  : MouseButton::other;
                   if (cb.on_click) cb.on_click(event.x, event.y, button, pressed);
                 },
                 InputMonitor::Way::best, std::move(lost));
}

void X11MouseHook::stop() noexcept { monitor_.stop(); }

void X11KeyHook::registerKeyDown(std::function<void(const std::string& key)> callback) {
  monitor_.start(InputMonitor::Events::keys,
                 [cb = std::move(callback)](Display* lookup, const InputEvent& event) {
                   if (event.type != InputEvent::Type::keyPress || !cb) return;
                   KeySym sym = XkbKeycodeToKeysym(lookup, static_cast<KeyCode>(event.detail), 0, 0);
                   // A replay's own keys are passed over, each once; the user's arrive.
                   if (ownInput().takeKey(event.detail, sym == XK_Escape)) return;
                   const char* name = sym == NoSymbol ? nullptr : XKeysymToString(sym);
                   if (!name) return;
                   cb(keyNameFromKeysym(name));
                 });
}

void X11KeyHook::stop() noexcept { monitor_.stop(); }

}  // namespace rec
