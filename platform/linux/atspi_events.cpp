#include "platform/linux/atspi_events.h"

#include <atspi/atspi.h>

#include "platform/linux/atspi_wire.h"

#include <algorithm>
#include <utility>

namespace rec {
namespace {

// What GTK 3 and 4, Qt 5, LibreOffice and Chromium send when what lies under a point may
// have changed: children added or removed, a property (name, role, parent), an element
// shown, hidden, gone or expanded, a window made, ended, minimised or restored.
// Left out, as measured on those toolkits:
//   - text, caret and selection events, the busiest, and the other states (checked,
//     pressed, selected, ...): they move nothing;
//   - bounds changes, which GTK 3 sends for every new layout of a window (several times
//     a second while anything in it animates): the extents read of the kept element
//     stands in for them;
//   - focus and activation (state focused, active; window activate, deactivate): the
//     pointer going from one window to another sends them where the focus follows the
//     pointer, and they move nothing; a window raised comes as an X restack.
constexpr const char* kEvents[] = {
    "object:children-changed",
    "object:property-change",
    "object:state-changed:showing",
    "object:state-changed:visible",
    "object:state-changed:defunct",
    "object:state-changed:expanded",
    "window:create",
    "window:destroy",
    "window:minimize",
    "window:restore",
};

// At most this many applications are held for a reconnect; beyond it (a desktop of that
// many applications at once) a later one may draw GLib's warnings after a reconnect.
constexpr std::size_t kMaxApplications = 512;

void onEvent(AtspiEvent* event, void* data) {
  auto* events = static_cast<AccessibilityEvents*>(data);
  if (AtspiApplication* app = applicationOf(event->source)) {
    if (const std::string bus = busNameOf(app); !bus.empty()) events->changed().add(bus);
    events->note(app);
  }
  events->note(applicationOf(event->sender));
  if (event->source && event->detail1 == 1 && event->type &&
      std::string_view(event->type) == "object:state-changed:showing")
    events->shown().add(event->source);
  // The desktop says so of an application that comes or goes.
  if (G_VALUE_HOLDS(&event->any_data, ATSPI_TYPE_ACCESSIBLE))
    events->note(applicationOf(static_cast<AtspiAccessible*>(g_value_get_object(&event->any_data))));
  g_boxed_free(ATSPI_TYPE_EVENT, event);
}

}  // namespace

void ChangedApps::add(std::string_view busName) noexcept {
  ++seen_;
  if (overflow_ || contains(busName)) return;
  if (count_ == kCapacity || busName.size() > kMaxName) {
    overflow_ = true;
    return;
  }
  Name& slot = names_[count_++];
  std::copy(busName.begin(), busName.end(), slot.text.begin());
  slot.size = busName.size();
}

void ShownElements::add(AtspiAccessible* a) {
  ++added_;
  AtspiAccessible*& slot = ring_[next_];
  if (slot) g_object_unref(slot);
  slot = static_cast<AtspiAccessible*>(g_object_ref(a));
  next_ = (next_ + 1) % kCapacity;
}

void ShownElements::clear() {
  for (AtspiAccessible*& a : ring_)
    if (a) g_object_unref(std::exchange(a, nullptr));
  next_ = 0;
}

std::vector<AtspiAccessible*> ShownElements::newestFirst() const {
  std::vector<AtspiAccessible*> out;
  for (std::size_t k = 1; k <= kCapacity; ++k)
    if (AtspiAccessible* a = ring_[(next_ + kCapacity - k) % kCapacity]) out.push_back(a);
  return out;
}

bool ChangedApps::contains(std::string_view busName) const {
  if (overflow_) return true;
  for (std::size_t i = 0; i < count_; ++i)
    if (std::string_view(names_[i].text.data(), names_[i].size) == busName) return true;
  return false;
}

AccessibilityEvents::~AccessibilityEvents() {
  // Not deregistered: at exit the bus may be gone, and the registry forgets a listener
  // whose connection closed.
  if (listener_) g_object_unref(listener_);
  for (AtspiApplication* app : apps_) g_object_unref(app);
}

void AccessibilityEvents::note(AtspiApplication* app) {
  if (!app || apps_.size() >= kMaxApplications) return;
  for (AtspiApplication* known : apps_)
    if (known == app) return;
  apps_.push_back(static_cast<AtspiApplication*>(g_object_ref(app)));
}

std::vector<AtspiApplication*> AccessibilityEvents::takeApplications() {
  std::vector<AtspiApplication*> out;
  out.swap(apps_);
  return out;
}

void AccessibilityEvents::drop() {
  if (!listener_) return;
  for (const char* type : kEvents) atspi_event_listener_deregister(listener_, type, nullptr);
  g_object_unref(listener_);
  listener_ = nullptr;
}

void AccessibilityEvents::listen() {
  drop();
  changed_.clear();
  shown_.clear();
  listener_ = atspi_event_listener_new(onEvent, this, nullptr);
  if (!listener_) return;
  for (const char* type : kEvents) {
    GError* error = nullptr;
    atspi_event_listener_register(listener_, type, &error);
    if (error) g_error_free(error);
  }
}

}  // namespace rec
