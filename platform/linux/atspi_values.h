#pragma once
// Small GObject and libatspi helpers: references that unref themselves, errors turned into
// PlatformError, and the reads every part of the backend makes.
#include <atspi/atspi.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/linux/atspi_wire.h"
#include "platform/linux/screen_rect.h"

namespace rec {

struct GObjectUnref {
  void operator()(void* p) const noexcept {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GRef = std::unique_ptr<T, GObjectUnref>;

// Throws PlatformError("what: message") and frees the error when there is one;
// ApplicationNotAnswering for a call that timed out (whose application, the innermost
// AskingApp's, starts its cool-down).
void throwIf(GError* error, const char* what);
// Takes ownership of a g_malloc'd text ("" for null).
[[nodiscard]] std::string take(gchar* text);

[[nodiscard]] AtspiRole roleOf(AtspiAccessible* a);
[[nodiscard]] bool hasState(AtspiAccessible* a, AtspiStateType state);
// Screen extents; nullopt for an object without the component interface.
[[nodiscard]] std::optional<ScreenRect> extentsOf(AtspiAccessible* a);
[[nodiscard]] long processIdOf(AtspiAccessible* a);

}  // namespace rec
