// Thumbnail figures: the whole pipeline per input, and its stages for profiling.
#include <cstdlib>
#include <string>

#include "bench/bench_stats.h"
#include "base/base64.h"
#include "base/file_bytes.h"
#include "image/decode/png_decode.h"
#include "image/image.h"
#include "image/thumbnail.h"
#include "tests/support/temp_folder.h"

int main(int argc, char** argv) {
  using namespace rec;
  using namespace rec::bench;
  if (argc < 2) {
    std::fprintf(stderr, "usage: thumbnail_bench INPUT_DIR [RUNS]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 31;
  Report report;
  try {
    for (const char* name : {"window", "dialog", "button"}) {
      const std::string path = dir + "/" + name + ".png";
      std::size_t chars = 0;
      report.add(std::string("thumbnail_") + name + "_ms",
                 spreadOf(timeRuns(runs, [&] { chars = makeThumbnail(path).size(); })), 1e3);
      report.addValue(std::string("thumbnail_") + name + "_base64_chars", double(chars));

      const Image image = readPngFile(path);
      const int height = thumbnailHeight(image.width, image.height);
      const Image small = resizeLanczos3(image, kThumbnailWidth, height);
      const std::string png = encodePng(small);
      const std::string stage = std::string("stage_") + name;
      report.add(stage + "_decode_ms", spreadOf(timeRuns(runs, [&] { (void)readPngFile(path); })), 1e3);
      report.add(stage + "_resize_ms",
                 spreadOf(timeRuns(runs, [&] { (void)resizeLanczos3(image, kThumbnailWidth, height); })), 1e3);
      report.add(stage + "_encode_ms", spreadOf(timeRuns(runs, [&] { (void)encodePng(small); })), 1e3);
      report.add(stage + "_base64_ms", spreadOf(timeRuns(runs, [&] { (void)base64Encode(png); })), 1e3);
      report.addValue(stage + "_png_bytes", double(png.size()));

      // The capture's a.png of this picture, written over the last one as a scratch file
      // and, for comparison, renamed over it.
      const TempFolder scratch;
      const std::string target = (scratch / "a.png").string();
      const std::string bytes = readFileBytes(path);
      report.add(std::string("a_png_") + name + "_us",
                 spreadOf(timeRuns(runs * 10, [&] { replaceFileBytes(target, bytes, ReplaceMode::scratch); })), 1e6);
      report.add(std::string("a_png_") + name + "_renamed_over_us",
                 spreadOf(timeRuns(runs * 10, [&] { replaceFileBytes(target, bytes, ReplaceMode::durable); })), 1e6);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "thumbnail_bench: %s\n", e.what());
    return 1;
  }
  report.print();
  return 0;
}
