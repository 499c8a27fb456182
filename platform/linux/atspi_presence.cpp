#include "platform/linux/atspi_presence.h"

namespace rec {
namespace {

constexpr int kBusTimeoutMs = 1000;

}  // namespace

bool busNameOwned(DBusConnection* bus, const std::string& name) {
  DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "NameHasOwner");
  if (!call) return false;
  const char* arg = name.c_str();
  dbus_message_append_args(call, DBUS_TYPE_STRING, &arg, DBUS_TYPE_INVALID);
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, kBusTimeoutMs, &error);
  dbus_message_unref(call);
  dbus_bool_t owned = FALSE;
  if (reply) {
    if (!dbus_message_get_args(reply, &error, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID))
      owned = FALSE;
    dbus_message_unref(reply);
  }
  dbus_error_free(&error);
  return owned;
}

Answer objectAnswers(DBusConnection* bus, const std::string& busName, const std::string& path) {
  DBusMessage* call = dbus_message_new_method_call(busName.c_str(), path.c_str(),
                                                   "org.freedesktop.DBus.Properties", "Get");
  if (!call) return Answer::gone;
  const char* interface = "org.a11y.atspi.Accessible";
  const char* property = "ChildCount";
  dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                           DBUS_TYPE_INVALID);
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, kBusTimeoutMs, &error);
  dbus_message_unref(call);
  dbus_error_free(&error);
  if (!reply) return Answer::gone;
  dbus_message_unref(reply);
  return Answer::yes;
}

}  // namespace rec
