#include "capture/element_capture.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "capture/capture_record.h"
#include "capture/element_description.h"
#include "image/thumbnail.h"
#include "base/uuid.h"
#include "base/json_text.h"
#include "base/file_bytes.h"
#include "base/worker_pool.h"

namespace rec {
namespace {

constexpr const char* kScratchImage = "a.png";
// A backend whose parent query loops would otherwise walk for ever.
constexpr std::size_t kMaxChainLength = 512;

std::string errorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// A read whose failure the capture takes up with a fallback value.
template <typename Read>
std::string textOr(Read read, std::string fallback = {}) {
  try {
    return read();
  } catch (...) {
    return fallback;
  }
}

// The scratch file and the thumbnail, both from the captured pixels: a thumbnail goes
// with a written a.png only, so the file's failure is the one told.
struct Thumbnail {
  bool made = false;
  std::string base64;
  std::string error;
};

// What one piece of the image work made (a.png's bytes, the thumbnail's text), or why not.
struct Made {
  std::string bytes;
  std::optional<std::string> error;
};

// Threads kept for the image work of every capture: a thread started for each capture
// costs its start, and its PNG compressor is made again each time. Two, so that the file
// and the thumbnail are made side by side; one pool for both kinds of job (a pool in the
// template below was one per job type: four threads, each with its own compressors).
WorkerPool& imageWorkers() {
  static WorkerPool workers(2);
  return workers;
}

template <typename Work>
auto runImageWork(Work work) {
  return imageWorkers().submit(std::move(work));
}

// An error's text, or none when `work` succeeds.
template <typename Work>
std::optional<std::string> failureOf(Work work) {
  try {
    work();
    return std::nullopt;
  } catch (...) {
    return errorText(std::current_exception());
  }
}

// a.png's bytes and the thumbnail, made side by side on the workers from one picture.
// Only the capture writes the file, so work dropped unused changes nothing; its jobs
// that have not started yet do nothing.
class ImageWork {
 public:
  explicit ImageWork(std::shared_ptr<const Image> pixels)
      : pixels_(std::move(pixels)), dropped_(std::make_shared<std::atomic<bool>>(false)) {
    file_ = runImageWork([pixels = pixels_, dropped = dropped_] {
      Made out;
      if (!*dropped) out.error = failureOf([&] { out.bytes = encodePng(*pixels); });
      return out;
    });
    thumbnail_ = runImageWork([pixels = pixels_, dropped = dropped_] {
      Made out;
      if (!*dropped) out.error = failureOf([&] { out.bytes = makeThumbnail(*pixels); });
      return out;
    });
  }
  ImageWork(ImageWork&&) = default;
  ImageWork& operator=(ImageWork&&) = default;
  ~ImageWork() {
    if (dropped_) *dropped_ = true;
  }
  [[nodiscard]] const std::shared_ptr<const Image>& pixels() const { return pixels_; }
  // Once each.
  Made file() { return file_.get(); }
  Made thumbnail() { return thumbnail_.get(); }

 private:
  std::shared_ptr<const Image> pixels_;
  std::shared_ptr<std::atomic<bool>> dropped_;
  std::future<Made> file_;
  std::future<Made> thumbnail_;
};

// The image work overlaps the read of the chain, which waits on the application's
// replies, or, started on the pixels a backend grabbed early, the search for the element.
class PendingThumbnail {
 public:
  PendingThumbnail(DesktopAutomation& desktop, const AutomationElement& e, std::optional<ImageWork>& early) {
    try {
      std::shared_ptr<const Image> pixels = desktop.elementPixels(e);
      if (!pixels || pixels->width <= 0 || pixels->height <= 0) throw std::runtime_error("image has no pixels");
      if (early && early->pixels() == pixels)
        work_ = std::move(early);
      else
        work_.emplace(std::move(pixels));
    } catch (...) {
      done_.error = errorText(std::current_exception());
    }
    early.reset();
  }
  PendingThumbnail(const PendingThumbnail&) = delete;
  PendingThumbnail& operator=(const PendingThumbnail&) = delete;

  // Once; the failure's console line goes out here, so it keeps its place before the rest.
  Thumbnail take(Console& console) {
    if (work_) {
      std::optional<std::string> writeError;
      Made thumbnail;
      try {
        Made file = work_->file();
        writeError = file.error;
        if (!writeError)
          writeError = failureOf([&] { replaceFileBytes(kScratchImage, file.bytes, ReplaceMode::scratch, FileAccess::ownerOnly); });
      } catch (...) {
        writeError = errorText(std::current_exception());
      }
      try {
        thumbnail = work_->thumbnail();
      } catch (...) {
        thumbnail.error = errorText(std::current_exception());
      }
      work_.reset();
      if (writeError) {
        done_.error = std::move(*writeError);
      } else if (thumbnail.error) {
        done_.error = std::move(*thumbnail.error);
      } else {
        done_.base64 = std::move(thumbnail.bytes);
        done_.made = true;
      }
    }
    if (!done_.made) console.line("rr " + done_.error);
    return std::move(done_);
  }

 private:
  std::optional<ImageWork> work_;
  Thumbnail done_;
};

// A capture up to its install, all without the lock. Throws for every failure that
// takes the failure path.
struct Capture {
  Record record;
  ElementChain chain;
};

Capture buildCapture(AppContext& app, const AutomationElement& e, std::optional<ImageWork>& early) {
  DesktopAutomation& desktop = app.desktop;

  // With the pointer on the desktop root every poll is a forced capture that fails;
  // asking for the parent first keeps that from grabbing a full-screen image each time.
  AutomationElement parent = desktop.parentElement(e);
  if (!parent) throw PlatformError("the element has no top-level window");

  PendingThumbnail pending(desktop, e, early);
  // Whatever else a capture says waits for the image's line, which comes first.
  std::vector<std::string> lines;
  auto chain = std::make_shared<std::vector<AutomationElement>>();
  Json selector = "";
  std::string path, handle, rect, ctrlid, cls, name;
  bool controlRead = false;
  Json appInfo = Json::object();
  Json parents = Json::array();
  try {
    // Chain walk: the selector nests from the root down, so each pass wraps the last.
    for (AutomationElement p = e; p;) {
      if (chain->size() == kMaxChainLength)
        throw PlatformError("the element's ancestors do not end at the desktop");
      chain->push_back(p);
      std::string name = desktop.name(p);
      std::string cls = desktop.className(p);
      std::string type = desktop.controlTypeName(p);
      std::int64_t depth = desktop.searchDepth(p);
      selector = makeSelectorNode(name, cls, type, depth, std::move(selector));
      p = std::exchange(parent, nullptr);
      if (p) parent = desktop.parentElement(p);
    }
    if (chain->size() < 2) throw PlatformError("the element has no top-level window");
    const AutomationElement& top = (*chain)[chain->size() - 2];

    // Executable.
    path = desktop.getExecutable(top);

    // ControlInfo, made once the thumbnail is there.
    handle = textOr([&] { return desktop.elementHandle(e, 0); });
    rect = textOr([&] { return desktop.boundingRectangle(e); });
    try {
      ctrlid = desktop.automationId(e);
      cls = desktop.className(e);
      name = desktop.name(e);
      controlRead = true;
    } catch (...) {
    }

    // AppInfo.
    try {
      std::string win = elementDescription(desktop, top);
      std::string title = desktop.name(top);
      std::string topClass = desktop.className(top);
      std::int64_t windowHandle = desktop.nativeWindowHandle(top);
      appInfo = makeAppInfo(win, title, executableName(path), path, topClass, windowHandle);
    } catch (...) {
      appInfo = Json::object();
    }

    // ParentEntries: every chain entry below the top-level element, outermost first.
    for (std::size_t i = 0; i + 2 < chain->size(); ++i) {
      const AutomationElement& p = (*chain)[i];
      std::string entryHandle = textOr([&] { return std::to_string(desktop.nativeWindowHandle(p)); });
      std::string entryRect;
      try {
        entryRect = desktop.boundingRectangle(p);
      } catch (...) {
        lines.push_back(errorText(std::current_exception()));
      }
      std::string entryId = desktop.automationId(p);
      std::string entryClass = desktop.className(p);
      std::string title = desktop.name(p);
      std::string type = desktop.controlTypeName(p);
      parents.push_back(makeParentEntry(entryId, entryClass, entryHandle, title, entryRect, type));
    }
    std::reverse(parents.begin(), parents.end());
  } catch (...) {
    pending.take(app.console);
    for (const std::string& line : lines) app.console.line(line);
    throw;
  }
  Thumbnail thumbnail = pending.take(app.console);
  for (const std::string& line : lines) app.console.line(line);
  Json control = Json::object();
  try {
    if (thumbnail.made && controlRead) control = makeControlInfo(ctrlid, cls, handle, name, rect, thumbnail.base64);
  } catch (...) {
    control = Json::object();
  }

  Record record = makeCaptureRecord(std::move(control), std::move(appInfo), std::move(parents),
                                    Json::object(), getNewId(), std::move(selector));
  return {std::move(record), std::move(chain)};
}

}  // namespace

void getElementData(AppContext& app) {
  RecorderState& state = app.state;
  DesktopAutomation& desktop = app.desktop;

  // The pointer query's failure is the caller's.
  AutomationElement e;
  std::optional<ImageWork> early;
  try {
    // Work on pixels that the backend grabs while it searches; dropped unless they are
    // the captured element's.
    desktop.setEarlyPixelsSink([&early](const std::shared_ptr<const Image>& pixels) {
      try {
        if (pixels && pixels->width > 0 && pixels->height > 0) early.emplace(pixels);
      } catch (...) {
        early.reset();
      }
    });
    struct SinkReset {
      DesktopAutomation& desktop;
      ~SinkReset() { desktop.setEarlyPixelsSink({}); }
    } sinkReset{desktop};
    e = desktop.elementUnderPointer();
  } catch (const ApplicationNotAnswering&) {
    // The application under the pointer hangs: the poll says so (500) instead of showing
    // the last capture as if it were still under the pointer.
    state.connect_object = nullptr;
    throw;
  } catch (const DesktopConnectionLost& lost) {
    if (!state.connection_was_lost) app.console.line(lost.what());  // once, when it happens
    state.connection_was_lost = true;
    state.connection_back_line = lost.back();
    StateGuard guard(state.lock);
    state.desktop_lost = true;
    throw;
  }
  if (state.connection_was_lost) {
    app.console.line(state.connection_back_line);
    state.connection_was_lost = false;
    StateGuard guard(state.lock);
    state.desktop_lost = false;
  }

  try {
    bool forced = false;
    if (!state.connect_object) {
      state.connect_object = e;
      forced = true;
    }
    if (!forced && e && desktop.isSameElement(e, state.connect_object)) return;
    state.connect_object = e;
    state.framed_capture = false;
    // No element to ask the desktop about: nothing to capture.
    if (!e) {
      const std::string reason = desktop.noElementReason();
      throw PlatformError(reason.empty() ? "no element under the pointer" : "no element under the pointer: " + reason);
    }

    Capture capture = buildCapture(app, e, early);
    // Its text is written here, once, outside the lock; the old record is freed after it.
    CurrentRecord current(std::move(capture.record));
    Json position;

    StateGuard guard(state.lock);
    position = state.mouse_pos;
    current.swapPosition(position);
    state.element_control = std::move(capture.chain);
    state.status_.swap(current);
    state.capture_missed = false;
  } catch (...) {
    state.connect_object = nullptr;
    try {
      std::string reason = errorText(std::current_exception());
      app.console.line("eeror " + reason);
      StateGuard guard(state.lock);
      state.capture_missed = true;
      state.capture_missed_reason.swap(reason);
    } catch (...) {
      StateGuard guard(state.lock);
      state.capture_missed = true;
      state.capture_missed_reason.clear();
    }
  }
}

namespace {

// The frame is only a sight for the user: its failure never fails a poll.
template <typename Call>
void onFrame(Call call) noexcept {
  try {
    call();
  } catch (...) {
  }
}

// An element the frame is not around yet is framed afresh; the one it is around keeps
// its frame (no rectangle read for a poll that captured nothing new); a miss takes it off.
void followWithFrame(AppContext& app) {
  RecorderState& state = app.state;
  if (!state.live_frame) return;
  if (!state.connect_object) {
    onFrame([&] { app.desktop.hideLiveFrame(); });
    return;
  }
  const bool moved = !state.framed_capture;
  state.framed_capture = true;
  onFrame([&] { app.desktop.showLiveFrame(moved ? state.connect_object : AutomationElement{}); });
}

}  // namespace

HttpReply get_app_by_mouse(AppContext& app, const RouteRequest&) {
  try {
    getElementData(app);
  } catch (...) {
    if (app.state.live_frame) onFrame([&] { app.desktop.hideLiveFrame(); });
    throw;
  }
  followWithFrame(app);
  std::string text;
  {
    StateGuard guard(app.state.lock);
    text = app.state.status_.text();
  }
  return HttpReply::json(std::move(text));
}

HttpReply setLiveFrame(AppContext& app, const RouteRequest& request) {
  const std::optional<std::string> on = request.field("on");
  if (!on || (*on != "0" && *on != "1")) throw std::invalid_argument("on is 0 (no frame) or 1 (the frame follows the pointer)");
  app.state.live_frame = *on == "1";
  // The setting holds even when the frame cannot be taken off now.
  if (!app.state.live_frame) onFrame([&] { app.desktop.hideLiveFrame(); });
  return HttpReply::empty();
}

}  // namespace rec
