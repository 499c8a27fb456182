#include "platform/linux/atspi_values.h"

#include "platform/linux/asking_app.h"
#include "platform/platform_error.h"

#include <cstring>

namespace rec {

namespace {

// libdbus's words for a call whose reply did not come in time.
bool isTimeout(const char* message) {
  return message && (std::strncmp(message, "Did not receive a reply", 23) == 0 || std::strstr(message, "imed out") ||
                     std::strstr(message, "imeout"));
}

}  // namespace

void throwIf(GError* error, const char* what) {
  if (!error) return;
  std::string text = std::string(what) + ": " + (error->message ? error->message : "unknown error");
  const bool timeout = isTimeout(error->message);
  g_error_free(error);
  if (timeout) {
    AskingApp::noteTimeout();
    throw ApplicationNotAnswering(text);
  }
  throw PlatformError(text);
}

std::string take(gchar* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

AtspiRole roleOf(AtspiAccessible* a) {
  GError* error = nullptr;
  AtspiRole role = atspi_accessible_get_role(a, &error);
  throwIf(error, "cannot read the role");
  return role;
}

bool hasState(AtspiAccessible* a, AtspiStateType state) {
  GRef<AtspiStateSet> states(atspi_accessible_get_state_set(a));
  return states && atspi_state_set_contains(states.get(), state);
}

std::optional<ScreenRect> extentsOf(AtspiAccessible* a) {
  GRef<AtspiComponent> component(atspi_accessible_get_component_iface(a));
  if (!component) return std::nullopt;
  GError* error = nullptr;
  AtspiRect* rect = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error);
  throwIf(error, "cannot read the rectangle");
  if (!rect) return std::nullopt;
  ScreenRect out{rect->x, rect->y, rect->width, rect->height};
  g_free(rect);
  return out;
}

long processIdOf(AtspiAccessible* a) {
  GError* error = nullptr;
  guint pid = atspi_accessible_get_process_id(a, &error);
  throwIf(error, "cannot read the process id");
  return static_cast<long>(pid);
}

}  // namespace rec
