#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/atspi_burst.h"

namespace rec {
namespace {

struct MessageUnref {
  void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

Message propertyGet() {
  Message call(dbus_message_new_method_call(":1.7", "/org/a11y/atspi/accessible/3", DBUS_INTERFACE_PROPERTIES, "Get"));
  dbus_message_set_serial(call.get(), 5);
  return call;
}

Message stringValue(const char* text) {
  Message call = propertyGet();
  Message reply(dbus_message_new_method_return(call.get()));
  DBusMessageIter iter, variant;
  dbus_message_iter_init_append(reply.get(), &iter);
  dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, "s", &variant);
  dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &text);
  dbus_message_iter_close_container(&iter, &variant);
  return reply;
}

Message error(const char* name) {
  Message call = propertyGet();
  return Message(dbus_message_new_error(call.get(), name, "not here"));
}

// Qt 5 answers the accessible id on every object with an error that it knows no such
// interface: that is a refusal the capture may remember, a lost reply is not.
TEST(BurstReads, AnAccessibleIdRefusedIsToldFromOtherAnswers) {
  const struct {
    const char* key;
    Message reply;
    bool refused;
    std::optional<std::string> id, name;
  } cases[] = {
      {"AccessibleId", error(DBUS_ERROR_UNKNOWN_INTERFACE), true, std::nullopt, std::nullopt},
      {"AccessibleId", error(DBUS_ERROR_NO_REPLY), false, std::nullopt, std::nullopt},
      {"AccessibleId", error(DBUS_ERROR_UNKNOWN_PROPERTY), false, std::nullopt, std::nullopt},
      {"AccessibleId", stringValue("save-button"), false, "save-button", std::nullopt},
      {"AccessibleId", stringValue(""), false, "", std::nullopt},
      {"Name", error(DBUS_ERROR_UNKNOWN_INTERFACE), false, std::nullopt, std::nullopt},
      {"Name", stringValue("Save"), false, std::nullopt, "Save"},
  };
  for (const auto& c : cases) {
    ElementReads reads;
    parseProperty(c.reply.get(), c.key, reads);
    const std::string what = std::string(c.key) + " " +
                             (dbus_message_get_error_name(c.reply.get()) ? dbus_message_get_error_name(c.reply.get())
                                                                         : "value");
    EXPECT_EQ(reads.accessibleIdRefused, c.refused) << what;
    EXPECT_EQ(reads.accessibleId, c.id) << what;
    EXPECT_EQ(reads.name, c.name) << what;
  }
  ElementReads none;
  parseProperty(nullptr, "AccessibleId", none);
  EXPECT_FALSE(none.accessibleIdRefused);
  EXPECT_FALSE(none.accessibleId);
}

Message childList(const std::vector<std::pair<const char*, const char*>>& refs) {
  Message call(dbus_message_new_method_call(":1.7", "/org/a11y/atspi/accessible/3", "org.a11y.atspi.Accessible",
                                            "GetChildren"));
  dbus_message_set_serial(call.get(), 6);
  Message reply(dbus_message_new_method_return(call.get()));
  DBusMessageIter iter, array, fields;
  dbus_message_iter_init_append(reply.get(), &iter);
  dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "(so)", &array);
  for (const auto& [bus, path] : refs) {
    dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &fields);
    dbus_message_iter_append_basic(&fields, DBUS_TYPE_STRING, &bus);
    dbus_message_iter_append_basic(&fields, DBUS_TYPE_OBJECT_PATH, &path);
    dbus_message_iter_close_container(&array, &fields);
  }
  dbus_message_iter_close_container(&iter, &array);
  return reply;
}

// The whole list in one reply stands for a call a child: the same references in the same
// places, a null one unset, and what lies beyond the places asked is only counted.
TEST(BurstReads, ChildrenListedInOneReplyTakeTheirPlaces) {
  const Message reply = childList({{":1.7", "/org/a11y/atspi/accessible/10"},
                                   {":1.7", "/org/a11y/atspi/null"},
                                   {":1.9", "/org/a11y/atspi/accessible/root"},
                                   {":1.7", "/org/a11y/atspi/accessible/12"}});
  std::vector<std::optional<ChildRef>> three(3);
  EXPECT_EQ(parseChildren(reply.get(), three), 4u);
  ASSERT_TRUE(three[0]);
  EXPECT_EQ(three[0]->bus, ":1.7");
  EXPECT_EQ(three[0]->path, "/org/a11y/atspi/accessible/10");
  EXPECT_FALSE(three[1]);
  ASSERT_TRUE(three[2]);
  EXPECT_EQ(three[2]->bus, ":1.9");

  std::vector<std::optional<ChildRef>> six(6);
  EXPECT_EQ(parseChildren(reply.get(), six), 4u);
  EXPECT_TRUE(six[3]);
  EXPECT_FALSE(six[4]);

  std::vector<std::optional<ChildRef>> none(2);
  EXPECT_EQ(parseChildren(childList({}).get(), none), 0u);
  EXPECT_FALSE(parseChildren(stringValue("not a list").get(), none));
  EXPECT_FALSE(parseChildren(error(DBUS_ERROR_UNKNOWN_METHOD).get(), none));
  EXPECT_FALSE(parseChildren(nullptr, none));
}

}  // namespace
}  // namespace rec
