// Resident memory of the service after recording 1,000 entries whose thumbnails are
// about 10 KB each: every entry from a capture of its own, pressed through the hooks.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bench/bench_client.h"
#include "bench/bench_desktop.h"
#include "bench/bench_stats.h"
#include "image/image.h"
#include "image/thumbnail.h"
#include "app/desktop_startup.h"
#include "service/http_service.h"
#include "app/routes.h"
#include "base/file_bytes.h"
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

Image crop(const Image& image, int x0, int y0, int width, int height) {
  Image out{width, height, {}};
  for (int y = 0; y < height; ++y) {
    const auto* row = &image.rgba[(static_cast<std::size_t>(y0 + y) * image.width + x0) * 4];
    out.rgba.insert(out.rgba.end(), row, row + static_cast<std::size_t>(width) * 4);
  }
  return out;
}

// Element images, cut from the window picture, whose thumbnails come to about 10 KB.
std::vector<std::string> elementImages(const std::string& inputs, std::size_t& thumbnailChars) {
  const Image window = readPngFile(inputs + "/window.png");
  const std::string probe = "probe.png";
  int height = 8;
  for (;; height += 2) {
    writePngFile(probe, crop(window, 0, 0, 300, height));
    thumbnailChars = makeThumbnail(probe).size();
    if (thumbnailChars >= 10240 || height >= 400) break;
  }
  std::vector<std::string> images;
  for (int i = 0; i < 16; ++i) {
    writePngFile(probe, crop(window, (i * 97) % (window.width - 300), (i * 61) % (window.height - height), 300, height));
    images.push_back(readFileBytes(probe));
  }
  return images;
}

int run(const std::string& inputs, int entries) {
  std::size_t thumbnailChars = 0;
  const std::vector<std::string> images = elementImages(inputs, thumbnailChars);
  BenchDesktop desktop(64, images);
  AnsweringPrompt prompt("text");
  DevNullConsole console;
  RecorderState state;
  AppContext app{state, desktop, prompt, console, [](std::chrono::milliseconds) {}};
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
  const double before = statusKb("VmRSS:");
  {
    BenchClient client(port);
    std::string body;
    if (client.get("/setRecord", body) != 200) throw std::runtime_error("/setRecord failed");
    for (int i = 0; i < entries; ++i) {
      desktop.pointAt(i % 64);
      if (client.get("/getAppByMouse", body) != 200) throw std::runtime_error("/getAppByMouse failed");
      mouse.move(100 + i % 7, 231);
      mouse.press();
      mouse.release();
      if (!mouse.drain()) throw std::runtime_error("the mouse hook did not deliver");
    }
    if (client.get("/getClicks", body) != 200) throw std::runtime_error("/getClicks failed");
  }
  std::size_t recorded;
  {
    StateGuard guard(state.lock);
    recorded = state.clicks.size();
  }
  const double rss = statusKb("VmRSS:");
  const double peak = statusKb("VmHWM:");
  service.stop();
  serving.join();
  mouse.stop();
  keys.stop();

  Report report;
  report.addValue("memory_entries", static_cast<double>(recorded));
  report.addValue("memory_thumbnail_chars", static_cast<double>(thumbnailChars));
  report.addValue("memory_rss_before_mb", before / 1024);
  report.addValue("memory_rss_mb", rss / 1024);
  report.addValue("memory_peak_mb", peak / 1024);
  report.print();
  return recorded == static_cast<std::size_t>(entries) ? 0 : 1;
}

}  // namespace
}  // namespace rec::bench

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: memory_bench INPUT_DIR [ENTRIES]\n");
    return 2;
  }
  try {
    const std::string inputs = std::filesystem::absolute(argv[1]).string();
    const rec::TempFolder dir(rec::TempFolder::asWorkingDirectory);
    return rec::bench::run(inputs, argc > 2 ? std::atoi(argv[2]) : 1000);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "memory_bench: %s\n", e.what());
    return 1;
  }
}
