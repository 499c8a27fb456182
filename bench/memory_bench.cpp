// Resident memory of the service while it records entries whose thumbnails are about
// 10 KB each, pressed through the hooks after captures through /getAppByMouse, and what
// /getClicks costs on that list: its time beside the loopback floor of its bytes, and
// the peak of resident memory while it answers. The client drops the bodies it reads,
// so the figures count the service's memory alone, with the fixture's decoded element
// pictures (each held once, their size reported) standing in for the screen.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bench/bench_client.h"
#include "bench/bench_stats.h"
#include "bench/loopback_floor.h"
#include "image/decode/png_decode.h"
#include "image/image.h"
#include "image/thumbnail.h"
#include "app/desktop_startup.h"
#include "service/http_service.h"
#include "app/routes.h"
#include "base/file_bytes.h"
#include "base/free_memory.h"
#include "state/list_changes.h"
#include "tests/support/bench_desktop.h"
#include "tests/support/capturing_console.h"
#include "tests/support/null_platform.h"
#include "tests/support/scripted_hooks.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/temp_folder.h"

namespace rec::bench {
namespace {

// kB of a line of /proc/self/status ("VmRSS:", "VmHWM:").
double statusKb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + key.size());
  return 0;
}

// Resets the peak that VmHWM reports to the resident size of now.
void resetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

Image crop(const Image& image, int x0, int y0, int width, int height) {
  Image out{width, height, {}};
  for (int y = 0; y < height; ++y) {
    const auto* row = &image.rgba[(static_cast<std::size_t>(y0 + y) * image.width + x0) * 4];
    out.rgba.insert(out.rgba.end(), row, row + static_cast<std::size_t>(width) * 4);
  }
  return out;
}

// Element images, cut from the window picture, whose thumbnails come to about 10 KB: each
// cut grown until its own thumbnail does (parts of a window differ in how well they pack).
std::vector<std::string> elementImages(const std::string& inputs, std::size_t& thumbnailChars) {
  const Image window = readPngFile(inputs + "/window.png");
  const std::string probe = "probe.png";
  std::vector<std::string> images;
  std::size_t total = 0;
  for (int i = 0; i < 16; ++i) {
    const int x = (i * 97) % (window.width - 300);
    std::size_t chars = 0;
    for (int height = 8;; height += 2) {
      writePngFile(probe, crop(window, x, (i * 61) % (window.height - height), 300, height));
      chars = makeThumbnail(probe).size();
      if (chars >= 10240 || height >= 400) break;
    }
    total += chars;
    images.push_back(readFileBytes(probe));
  }
  thumbnailChars = total / images.size();
  return images;
}

int run(const std::string& inputs, int entries, int pressesPerCapture) {
  std::size_t thumbnailChars = 0;
  const std::vector<std::string> images = elementImages(inputs, thumbnailChars);
  BenchDesktop desktop(64, images);
  // What making the pictures left free (a decoded window among it) is not the recorder's.
  returnFreeMemory();
  AnsweringPrompt prompt("text");
  DevNullConsole console;
  RecorderState state;
  AppContext app{state, desktop, prompt, console, [](std::chrono::milliseconds) { return std::chrono::steady_clock::now(); }};
  RouteTable routes;
  registerRoutes(routes, app);
  ScriptedRuntime runtime;
  ScriptedMouseHook mouse;
  ScriptedKeyHook keys;
  ScriptedBrowser browser;
  Platform platform{runtime, desktop, mouse, keys, prompt, browser, "./"};
  desktopStartup(app, platform);

  HttpService service(routes, "");
  const std::uint16_t port = service.listen("127.0.0.1", 0);
  state.port = std::to_string(port);
  std::thread serving([&] { service.run(); });
  Report report;
  const double before = statusKb("VmRSS:");
  std::size_t recorded = 0;
  std::size_t replyBytes = 0;
  double steady = 0, replyPeak = 0, afterReply = 0, afterTrash = 0, afterHistory = 0;
  {
    BenchClient client(port);
    std::string body;
    if (client.get("/setRecord", body) != 200) throw std::runtime_error("/setRecord failed");
    for (int i = 0; i < entries; ++i) {
      if (i % pressesPerCapture == 0) {
        desktop.pointAt((i / pressesPerCapture) % 64);
        if (client.get("/getAppByMouse", body) != 200) throw std::runtime_error("/getAppByMouse failed");
      }
      mouse.move(100 + i % 7, 231);
      mouse.press();
      mouse.release();
      if (!mouse.drain()) throw std::runtime_error("the mouse hook did not deliver");
    }
    body = std::string();
    {
      StateGuard guard(state.lock);
      recorded = state.clicks.size();
    }
    steady = statusKb("VmRSS:");

    // /getClicks: the first reply's peak, then the time of a few more beside the floor.
    std::string ends;
    resetPeak();
    if (client.getDropping("/getClicks", replyBytes, ends) != 200 || ends != "[]")
      throw std::runtime_error("/getClicks failed");
    replyPeak = statusKb("VmHWM:");
    afterReply = statusKb("VmRSS:");
    std::vector<double> replies, floors;
    for (int run = 0; run < 3; ++run) {
      std::size_t size = 0;
      const auto start = Clock::now();
      if (client.getDropping("/getClicks", size, ends) != 200) throw std::runtime_error("/getClicks failed");
      replies.push_back(secondsSince(start));
    }
    afterReply = std::max(afterReply, statusKb("VmRSS:"));

    if (client.get("/trash", body) != 200 || body != "[]") throw std::runtime_error("/trash failed");
    afterTrash = statusKb("VmRSS:");
    // The cleared list is kept for its undo until later edits push it out of the history:
    // two new entries swapped that often.
    for (int i = 0; i < 2; ++i) {
      mouse.move(100 + i, 231);
      mouse.press();
      mouse.release();
    }
    if (!mouse.drain()) throw std::runtime_error("the mouse hook did not deliver");
    for (std::size_t step = 0; step < kUndoDepth; ++step)
      if (client.post("/moveEvent", "position=0&to=1", body) != 200) throw std::runtime_error("/moveEvent failed");
    afterHistory = statusKb("VmRSS:");
    for (int run = 0; run < 3; ++run) floors.push_back(loopbackCopySeconds(replyBytes));
    report.add("get_clicks_list_ms", spreadOf(replies), 1e3);
    report.add("loopback_floor_ms", spreadOf(floors), 1e3);
  }
  const double peak = statusKb("VmHWM:");
  service.stop();
  serving.join();
  mouse.stop();
  keys.stop();

  const double n = static_cast<double>(std::max<std::size_t>(recorded, 1));
  report.addValue("memory_entries", static_cast<double>(recorded));
  report.addValue("memory_thumbnail_chars", static_cast<double>(thumbnailChars));
  report.addValue("memory_fixture_pictures_mb", static_cast<double>(desktop.pictureBytes()) / 1048576);
  report.addValue("memory_rss_before_mb", before / 1024);
  report.addValue("memory_steady_mb", steady / 1024);
  report.addValue("memory_reply_mb", static_cast<double>(replyBytes) / 1048576);
  report.addValue("memory_reply_peak_mb", replyPeak / 1024);
  report.addValue("memory_rss_mb", afterReply / 1024);
  report.addValue("memory_after_trash_mb", afterTrash / 1024);
  report.addValue("memory_after_history_mb", afterHistory / 1024);
  report.addValue("memory_peak_mb", peak / 1024);
  report.addValue("memory_entry_bytes", (steady - before) * 1024 / n);
  report.addValue("memory_entry_json_bytes", static_cast<double>(replyBytes) / n);
  report.print();
  return recorded == static_cast<std::size_t>(entries) ? 0 : 1;
}

}  // namespace
}  // namespace rec::bench

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: memory_bench INPUT_DIR [ENTRIES [PRESSES_PER_CAPTURE]]\n");
    return 2;
  }
  try {
    const std::string inputs = std::filesystem::absolute(argv[1]).string();
    const rec::TempFolder dir(rec::TempFolder::asWorkingDirectory);
    return rec::bench::run(inputs, argc > 2 ? std::atoi(argv[2]) : 1000,
                           argc > 3 ? std::max(1, std::atoi(argv[3])) : 1);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "memory_bench: %s\n", e.what());
    return 1;
  }
}
