#include "platform/linux/linux_runtime.h"

#include <X11/Xatom.h>
#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <cstdlib>
#include <string>

#include "platform/linux/atspi_wire.h"
#include "platform/platform_error.h"

namespace rec {
namespace {

// At most this many dispatches per pump: a flood of events must not stall a request.
constexpr int kPumpLimit = 2000;
// The session bus's answer with the accessibility bus's address, when it is asked.
constexpr int kAddressTimeoutMs = 500;

bool connected(DBusConnection* bus) { return bus && dbus_connection_get_is_connected(bus); }

// The accessibility bus's address, found as libatspi finds it.
std::string a11yBusAddress(Display* display) {
  if (const char* address = std::getenv("AT_SPI_BUS_ADDRESS"); address && *address) return address;
  if (display && std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    Atom name = XInternAtom(display, "AT_SPI_BUS", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), name, 0, 1024, False, XA_STRING, &type,
                           &format, &count, &left, &data) == Success && data) {
      std::string address(reinterpret_cast<char*>(data), count);
      XFree(data);
      if (!address.empty()) return address;
    }
  }
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return "";
  DBusConnection* session = dbus_bus_get_private(DBUS_BUS_SESSION, nullptr);
  if (!session) return "";
  dbus_connection_set_exit_on_disconnect(session, FALSE);
  std::string out;
  DBusMessage* ask = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
  if (ask) {
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(session, ask, kAddressTimeoutMs, nullptr);
    const char* address = nullptr;
    if (reply && dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID) && address)
      out = address;
    if (reply) dbus_message_unref(reply);
    dbus_message_unref(ask);
  }
  dbus_connection_close(session);
  dbus_connection_unref(session);
  return out;
}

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
  // libatspi asks the session bus for the accessibility bus's address through libdbus's
  // shared connection, which ends the process when that bus goes: not this one.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    if (DBusConnection* session = dbus_bus_get(DBUS_BUS_SESSION, nullptr)) {
      dbus_connection_set_exit_on_disconnect(session, FALSE);
      dbus_connection_unref(session);
    }
  }
  if (atspi_init() > 1) throw PlatformError("cannot connect to the accessibility bus");
  connect();
  owner_ = std::this_thread::get_id();
  {
    std::lock_guard lock(sink_->mutex_);
    sink_->owner_ = owner_;
    sink_->open_ = true;
  }
  ready_ = true;
}

// After atspi_init: our own main context, the call timeout, the bus held to see it close,
// and one answer of the registry.
void LinuxRuntime::connect() {
  // A context of its own for each connection: libatspi moves its sources only to a
  // context other than the one it has.
  GMainContext* old = context_;
  context_ = g_main_context_new();
  atspi_set_main_context(context_);
  if (old) g_main_context_unref(old);
  atspi_set_timeout(kAtspiCallTimeoutMs, kAtspiCallTimeoutMs);
  DBusConnection* bus = atspi_get_a11y_bus();
  if (!bus) throw PlatformError("cannot connect to the accessibility bus");
  // Only a private connection (libatspi's) is opened that way, and it never ends the
  // process when the bus goes; said once more in case a libatspi opens a shared one.
  dbus_connection_set_exit_on_disconnect(bus, FALSE);
  if (bus_) dbus_connection_unref(bus_);
  bus_ = dbus_connection_ref(bus);
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) throw PlatformError("the accessibility registry does not answer");
  if (!registry_ && applicationOf(desktop))
    registry_ = static_cast<AtspiApplication*>(g_object_ref(applicationOf(desktop)));
  GError* error = nullptr;
  atspi_accessible_get_child_count(desktop, &error);
  g_object_unref(desktop);
  if (error) {
    std::string text = std::string("the accessibility registry does not answer: ") + error->message;
    g_error_free(error);
    throw PlatformError(text);
  }
  events_.listen();
}

// Whether a bus answers at the accessibility bus's address now, asked without libatspi,
// which warns on stderr for each failed try.
bool LinuxRuntime::busReachable() const {
  Display* display = displayLost() ? nullptr : display_.get();
  const std::string address = a11yBusAddress(display);
  if (address.empty()) return false;
  DBusConnection* probe = dbus_connection_open_private(address.c_str(), nullptr);
  if (!probe) return false;
  dbus_connection_close(probe);
  dbus_connection_unref(probe);
  return true;
}

// One attempt: libatspi ended and started again on the new bus, the desktop's own
// application renewed first (the desktop is the first object asked for).
bool LinuxRuntime::reconnect() {
  // A libatspi whose table rules are unknown is never renewed (its start-up line said so).
  if (tableRule() == TableRule::unknown) return false;
  if (!busReachable()) return false;
  // libatspi's bus connection opened before its end: it cleans up with the old one.
  DBusConnection* bus = atspi_get_a11y_bus();
  if (!connected(bus)) return false;
  drainReleases();
  atspi_exit();
  (void)renewApplication(registry_, bus, tableRule());
  if (atspi_init() > 1) return false;
  try {
    connect();
  } catch (const PlatformError&) {
    return false;
  }
  // Before anything of the new bus is dispatched: its first event may come from a new
  // application under an old one's name.
  for (AtspiApplication* app : events_.takeApplications()) {
    if (app != registry_) (void)renewApplication(app, bus_, tableRule());
    g_object_unref(app);
  }
  sink_->connection_.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void LinuxRuntime::adopt(AtspiAccessible* a) {
  if (!a) return;
  AtspiApplication* app = applicationOf(a);
  if (app != registry_) events_.note(app);
  if (connection() == 0) return;
  if (!app || app == registry_ || applicationConnected(app)) return;
  if (renewApplication(app, bus_, tableRule()) != Renewal::fresh)
    throw PlatformError("the application was of the accessibility bus that has gone: ask again");
}

Display* LinuxRuntime::display() const {
  if (!ready_) throw PlatformError("the desktop runtime is not initialised");
  if (displayLost()) throw PlatformError(std::string(kDisplayGone) + ": capture has stopped");
  return display_.get();
}

void LinuxRuntime::pump() {
  if (!ready_) throw PlatformError("the desktop runtime is not initialised");
  drainReleases();
  if (!lost_) {
    for (int i = 0; i < kPumpLimit && g_main_context_iteration(context_, FALSE); ++i) {
    }
    if (connected(bus_)) return;
    // The bus ended (its daemon or launcher went away). This call says so; the next one
    // tries to connect again (a session bus may start a new launcher when asked).
    lost_ = true;
    backoff_.lost(ReconnectBackoff::Clock::now());
  } else if (backoff_.due(ReconnectBackoff::Clock::now())) {
    if (reconnect()) {
      lost_ = false;
      return;
    }
    backoff_.failed(ReconnectBackoff::Clock::now());
  }
  throw DesktopConnectionLost(kBusGone, kBusBack);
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
