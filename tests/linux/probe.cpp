// Drives the Linux desktop backend directly, for trying it out on a desktop:
//   linux_probe            the element under the pointer and its chain
//   linux_probe time N     N polls of the element under the pointer with the change test
//   linux_probe exists S   whether the element under the pointer exists, S seconds later
//   linux_probe focus      focus the top-level element of the element under the pointer
//   linux_probe outline    outline the element under the pointer
//   linux_probe image F    write its image to F
//   linux_probe hooks S    S seconds of the hooks: counts of moves, presses, releases, keys, Escapes
//   linux_probe raw S      the same from XInput2 raw events, the hooks' fallback
//   linux_probe screen X Y W H F   the screen's pixels there as they are (ours too), to F as PPM
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "platform/linux/atspi_desktop.h"
#include "platform/linux/linux_runtime.h"
#include "platform/linux/screen_rect.h"
#include "platform/linux/x11_hooks.h"
#include "platform/linux/x11_screen_image.h"
#include "platform/linux/x11_util.h"

namespace {

void describeChain(rec::DesktopAutomation& desktop, rec::AutomationElement e) {
  for (int depth = 0; e; ++depth) {
    auto read = [&](auto property) -> std::string {
      try {
        return property();
      } catch (const std::exception&) {
        return "?";
      }
    };
    std::cout << depth << ": " << read([&] { return desktop.controlTypeName(e); })
              << " class=" << read([&] { return desktop.className(e); })
              << " name=" << read([&] { return desktop.name(e); })
              << " rect=" << read([&] { return desktop.boundingRectangle(e); })
              << " native=" << read([&] { return std::to_string(desktop.nativeWindowHandle(e)); }) << '\n';
    e = desktop.parentElement(e);
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 7 && std::strcmp(argv[1], "screen") == 0) {
      rec::initX11Once();
      rec::DisplayPtr display = rec::openDisplay();
      const rec::ScreenRect rect{std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])};
      const rec::Image image = rec::rootImage(display.get(), rect);
      std::ofstream out(argv[6], std::ios::binary);
      out << "P6\n" << image.width << ' ' << image.height << "\n255\n";
      for (std::size_t i = 0; i < image.rgba.size(); i += 4) out.write(reinterpret_cast<const char*>(&image.rgba[i]), 3);
      return out ? 0 : 1;
    }
    rec::LinuxRuntime runtime;
    runtime.initialize();
    rec::AtspiDesktop desktop(runtime);
    const std::string command = argc > 1 ? argv[1] : "chain";
    if (command == "raw") {
      std::atomic<int> moves = 0, presses = 0, releases = 0, keys = 0;
      int lastX = -1, lastY = -1;
      rec::InputMonitor pointer, keyboard;
      pointer.start(rec::InputMonitor::Events::pointer, [&](Display*, const rec::InputEvent& e) {
        if (e.type == rec::InputEvent::Type::motion) { ++moves; lastX = e.x; lastY = e.y; }
        if (e.type == rec::InputEvent::Type::buttonPress) ++presses;
        if (e.type == rec::InputEvent::Type::buttonRelease) ++releases;
      }, rec::InputMonitor::Way::rawEventsOnly);
      keyboard.start(rec::InputMonitor::Events::keys, [&](Display*, const rec::InputEvent& e) {
        if (e.type == rec::InputEvent::Type::keyPress) ++keys;
      }, rec::InputMonitor::Way::rawEventsOnly);
      std::cout << "ready" << std::endl;
      std::this_thread::sleep_for(std::chrono::milliseconds(argc > 2 ? std::atoi(argv[2]) * 1000 : 1000));
      pointer.stop();
      keyboard.stop();
      std::cout << moves << " " << presses << " " << releases << " " << keys << " last " << lastX
                << "," << lastY << '\n';
      return 0;
    }
    if (command == "hooks") {
      std::atomic<int> moves = 0, presses = 0, releases = 0, keys = 0, escapes = 0;
      int lastX = -1, lastY = -1;
      rec::X11MouseHook mouse;
      rec::X11KeyHook keyboard;
      mouse.start({[&](int x, int y) { ++moves; lastX = x; lastY = y; },
                   [&](int, int, rec::MouseButton, bool pressed) { ++(pressed ? presses : releases); },
                   [](int, int, int, int) {},
                   [](const std::string& why) { std::cout << "hook lost: " << why << '\n'; }});
      keyboard.registerKeyDown([&](const std::string& key) {
        ++keys;
        if (key == "esc") ++escapes;
      });
      std::cout << "ready" << std::endl;
      std::this_thread::sleep_for(std::chrono::milliseconds(argc > 2 ? std::atoi(argv[2]) * 1000 : 1000));
      mouse.stop();
      keyboard.stop();
      std::cout << moves << " " << presses << " " << releases << " " << keys << " " << escapes
                << " last " << lastX << "," << lastY << '\n';
      return 0;
    }
    auto e = desktop.elementUnderPointer();
    if (!e) {
      std::cout << "no element under the pointer\n";
      return 2;
    }
    if (command == "chain") {
      describeChain(desktop, e);
      rec::AutomationElement top = e;
      for (auto p = desktop.parentElement(top); p && desktop.parentElement(p); p = desktop.parentElement(p))
        top = p;
      std::cout << "executable: " << desktop.getExecutable(top) << '\n';
    } else if (command == "time") {
      const int n = argc > 2 ? std::atoi(argv[2]) : 100;
      auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < n; ++i) {
        auto again = desktop.elementUnderPointer();
        if (!again || !desktop.isSameElement(again, e)) std::cout << "changed\n";
      }
      auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - start).count();
      std::cout << "unchanged poll: " << us / n << " us\n";
    } else if (command == "exists") {
      std::this_thread::sleep_for(std::chrono::seconds(argc > 2 ? std::atoi(argv[2]) : 0));
      auto start = std::chrono::steady_clock::now();
      const bool exists = desktop.elementExists(e);
      auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - start).count();
      std::cout << (exists ? "true" : "false") << " in " << us << " us\n";
    } else if (command == "focus") {
      rec::AutomationElement top = e;
      for (auto p = desktop.parentElement(top); p && desktop.parentElement(p); p = desktop.parentElement(p))
        top = p;
      std::cout << (desktop.focusElement(top) ? "true" : "false") << '\n';
    } else if (command == "outline") {
      desktop.drawOutline(e);
      std::this_thread::sleep_for(std::chrono::milliseconds(argc > 2 ? std::atoi(argv[2]) : 500));
    } else if (command == "image" && argc > 2) {
      rec::writePngFile(argv[2], desktop.captureElementImage(e));
    } else {
      std::cerr << "unknown command\n";
      return 2;
    }
  } catch (const std::exception& error) {
    std::cerr << "error: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
