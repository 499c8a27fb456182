#include "platform/linux/linux_runtime.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include "platform/platform_error.h"

namespace rec {
namespace {

// Every AT-SPI call waits at most this long, so that a hung application holds up the
// service for about a second, not for libatspi's default 25 s.
constexpr int kCallTimeoutMs = 1000;
// At most this many dispatches per pump: a flood of events must not stall a request.
constexpr int kPumpLimit = 2000;

}  // namespace

void ReleaseSink::release(AtspiAccessible* accessible) noexcept {
  if (!accessible) return;
  try {
    std::lock_guard lock(mutex_);
    if (!open_) return;
    if (std::this_thread::get_id() == owner_) {
      g_object_unref(accessible);
      return;
    }
    queued_.push_back(accessible);
  } catch (...) {
    // Out of memory: leaking one reference beats unreffing on the wrong thread.
  }
}

LinuxRuntime::~LinuxRuntime() {
  if (bus_) dbus_connection_unref(bus_);
  if (!ready_) return;
  if (std::this_thread::get_id() == owner_) drainReleases();
  std::lock_guard lock(sink_->mutex_);
  sink_->open_ = false;
}

void LinuxRuntime::initialize() {
  if (ready_) return;
  display_ = openDisplay();
  if (atspi_init() > 1) throw PlatformError("cannot connect to the accessibility bus");
  context_ = g_main_context_new();
  atspi_set_main_context(context_);
  atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs);
  DBusConnection* bus = atspi_get_a11y_bus();
  if (!bus) throw PlatformError("cannot connect to the accessibility bus");
  bus_ = dbus_connection_ref(bus);
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) throw PlatformError("the accessibility registry does not answer");
  GError* error = nullptr;
  atspi_accessible_get_child_count(desktop, &error);
  g_object_unref(desktop);
  if (error) {
    std::string text = std::string("the accessibility registry does not answer: ") + error->message;
    g_error_free(error);
    throw PlatformError(text);
  }
  owner_ = std::this_thread::get_id();
  {
    std::lock_guard lock(sink_->mutex_);
    sink_->owner_ = owner_;
    sink_->open_ = true;
  }
  ready_ = true;
}

Display* LinuxRuntime::display() const {
  if (!ready_) throw PlatformError("the desktop runtime is not initialised");
  if (displayLost()) throw PlatformError(std::string(kDisplayGone) + ": capture has stopped");
  return display_.get();
}

void LinuxRuntime::pump() {
  if (!ready_) throw PlatformError("the desktop runtime is not initialised");
  drainReleases();
  for (int i = 0; i < kPumpLimit && g_main_context_iteration(context_, FALSE); ++i) {
  }
  // The bus ended (its daemon or launcher went away). libatspi cannot be set up again in
  // this process: it keeps its table of applications by bus name across a new start,
  // and a new bus hands the same names out again, so old objects would answer for new
  // applications. Capture stops here, with its reason, rather than show a dead window.
  if (!dbus_connection_get_is_connected(bus_)) throw DesktopConnectionLost(kBusGone);
}

void LinuxRuntime::drainReleases() {
  std::vector<AtspiAccessible*> batch;
  {
    std::lock_guard lock(sink_->mutex_);
    batch.swap(sink_->queued_);
  }
  for (AtspiAccessible* a : batch) g_object_unref(a);
}

}  // namespace rec
