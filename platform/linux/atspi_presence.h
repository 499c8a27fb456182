#pragma once
// Whether an accessible object still lives, asked over D-Bus past libatspi's cache.
#include <dbus/dbus.h>

#include <string>

namespace rec {

[[nodiscard]] bool busNameOwned(DBusConnection* bus, const std::string& name);

enum class Answer { yes, gone };

// A live property read of the object itself; no reply in time counts as gone.
[[nodiscard]] Answer objectAnswers(DBusConnection* bus, const std::string& busName,
                                   const std::string& path);

}  // namespace rec
