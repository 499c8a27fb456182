#include "platform/linux/atspi_burst.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/linux/asking_app.h"
#include "platform/linux/linux_runtime.h"

namespace rec {
namespace {

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kNullPath = "/org/a11y/atspi/null";

// Calls in flight; every one is sent before the first reply is awaited.
class Calls {
 public:
  Calls() = default;
  Calls(const Calls&) = delete;
  Calls& operator=(const Calls&) = delete;
  ~Calls() {
    for (DBusPendingCall* p : pending_)
      if (p) {
        dbus_pending_call_cancel(p);
        dbus_pending_call_unref(p);
      }
  }

  // The call's index; a call that cannot be sent fails at take().
  template <typename Append>
  std::size_t send(AtspiAccessible* target, const std::string& path, const char* interface,
                   const char* method, Append append) {
    pending_.push_back(nullptr);
    const CallRoute route = routeOf(target);
    buses_.emplace_back(route.busName ? route.busName : "");
    // An application that cools down is not asked: its call fails at once.
    if (!route.bus || path.empty() || hungApps().coolingDown(buses_.back())) return pending_.size() - 1;
    DBusMessage* message = dbus_message_new_method_call(route.busName, path.c_str(), interface, method);
    if (!message) return pending_.size() - 1;
    DBusPendingCall* call = nullptr;
    if (append(message) && dbus_connection_send_with_reply(route.bus, message, &call, kAtspiCallTimeoutMs))
      pending_.back() = call;
    dbus_message_unref(message);
    return pending_.size() - 1;
  }
  std::size_t send(AtspiAccessible* target, const std::string& path, const char* interface, const char* method) {
    return send(target, path, interface, method, [](DBusMessage*) { return true; });
  }

  // The reply of call `i` (to unref), or null when it failed or timed out; with
  // `errors`, also an error the application answered.
  DBusMessage* take(std::size_t i, bool errors = false) {
    DBusPendingCall* call = pending_[i];
    if (!call) return nullptr;
    pending_[i] = nullptr;
    dbus_pending_call_block(call);
    DBusMessage* reply = dbus_pending_call_steal_reply(call);
    dbus_pending_call_unref(call);
    if (reply && dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN) {
      const bool noReply = dbus_message_is_error(reply, DBUS_ERROR_NO_REPLY);
      if (noReply) hungApps().timedOut(buses_[i]);
      if (errors && !noReply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR) return reply;
      dbus_message_unref(reply);
      return nullptr;
    }
    if (reply) hungApps().answered(buses_[i]);
    return reply;
  }

 private:
  std::vector<DBusPendingCall*> pending_;
  std::vector<std::string> buses_;  // each call's destination
};

struct Reply {
  explicit Reply(DBusMessage* m) : message(m) {}
  ~Reply() {
    if (message) dbus_message_unref(message);
  }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  DBusMessage* message;
};

bool hasSignature(DBusMessage* m, const char* signature) {
  return m && std::strcmp(dbus_message_get_signature(m), signature) == 0;
}

std::optional<ScreenRect> parseExtents(DBusMessage* m) {
  if (!hasSignature(m, "(iiii)")) return std::nullopt;
  DBusMessageIter iter, fields;
  dbus_message_iter_init(m, &iter);
  dbus_message_iter_recurse(&iter, &fields);
  dbus_int32_t v[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    dbus_message_iter_get_basic(&fields, &v[i]);
    dbus_message_iter_next(&fields);
  }
  return ScreenRect{v[0], v[1], v[2], v[3]};
}

std::optional<std::uint64_t> parseStates(DBusMessage* m) {
  if (!hasSignature(m, "au")) return std::nullopt;
  DBusMessageIter iter, array;
  dbus_message_iter_init(m, &iter);
  dbus_message_iter_recurse(&iter, &array);
  dbus_uint32_t* words = nullptr;
  int count = 0;
  dbus_message_iter_get_fixed_array(&array, &words, &count);
  // libatspi takes anything but two words as no state at all.
  if (count != 2) return std::uint64_t{0};
  return (static_cast<std::uint64_t>(words[1]) << 32) | words[0];
}

std::optional<AtspiRole> parseRole(DBusMessage* m) {
  if (!hasSignature(m, "u")) return std::nullopt;
  dbus_uint32_t role = 0;
  DBusMessageIter iter;
  dbus_message_iter_init(m, &iter);
  dbus_message_iter_get_basic(&iter, &role);
  return static_cast<AtspiRole>(role);
}

// An object reference "(so)" at `iter`.
bool parseRef(DBusMessageIter* iter, std::string& bus, std::string& path) {
  if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_STRUCT) return false;
  DBusMessageIter fields;
  dbus_message_iter_recurse(iter, &fields);
  if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_STRING) return false;
  const char* b = nullptr;
  dbus_message_iter_get_basic(&fields, &b);
  dbus_message_iter_next(&fields);
  if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_OBJECT_PATH) return false;
  const char* p = nullptr;
  dbus_message_iter_get_basic(&fields, &p);
  bus = b ? b : "";
  path = p && std::strcmp(p, kNullPath) != 0 ? p : "";
  return true;
}

// The properties that the reads of kReadProperties ask for, one Get each: Qt 5
// applications crash on GetAll of the accessible interface (FeatherPad does), while Get
// is what libatspi itself asks of every toolkit.
constexpr const char* kPropertyNames[] = {"Name", "AccessibleId", "ChildCount", "Parent"};
constexpr unsigned kPropertyReads[] = {kReadNames, kReadNames, kReadChildCount, kReadParent};
constexpr std::size_t kPropertyCount = sizeof kPropertyNames / sizeof *kPropertyNames;

}  // namespace

namespace {

// Applications that answered GetChildren with "unknown method": asked a child at a time.
class WithoutWholeList {
 public:
  bool has(const std::string& bus) {
    std::lock_guard lock(mutex_);
    return buses_.count(bus) != 0;
  }
  void add(const std::string& bus) {
    std::lock_guard lock(mutex_);
    if (buses_.size() < kMaxKept) buses_.insert(bus);
  }

 private:
  static constexpr std::size_t kMaxKept = 256;
  std::mutex mutex_;
  std::set<std::string> buses_;
};

WithoutWholeList& withoutWholeList() {
  static WithoutWholeList list;
  return list;
}

}  // namespace

std::optional<std::size_t> parseChildren(DBusMessage* m, std::vector<std::optional<ChildRef>>& out) {
  if (!hasSignature(m, "a(so)")) return std::nullopt;
  DBusMessageIter iter, array;
  dbus_message_iter_init(m, &iter);
  dbus_message_iter_recurse(&iter, &array);
  std::size_t listed = 0;
  for (; dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRUCT; ++listed) {
    ChildRef ref;
    if (listed < out.size() && parseRef(&array, ref.bus, ref.path) && !ref.path.empty()) out[listed] = std::move(ref);
    dbus_message_iter_next(&array);
  }
  return listed;
}

bool asksWholeList(AtspiAccessible* parent, int whole) {
  if (whole <= 1 || whole > kMaxWholeList) return false;
  const std::string bus = busNameOf(parent);
  return !bus.empty() && !withoutWholeList().has(bus);
}

namespace {

// A GetChildren reply into `out`: false where it is none or lists fewer than `expected`
// (the tree changed, or the application lists only some, as for a large table); an
// application that says it knows no such method is not asked for a list again.
bool wholeListFrom(DBusMessage* reply, const std::string& bus, std::size_t expected,
                   std::vector<std::optional<ChildRef>>& out) {
  const std::optional<std::size_t> listed = parseChildren(reply, out);
  if (listed) return *listed >= expected;
  if (reply && dbus_message_is_error(reply, DBUS_ERROR_UNKNOWN_METHOD)) withoutWholeList().add(bus);
  return false;
}

}  // namespace

void parseProperty(DBusMessage* m, const char* key, ElementReads& out) {
  if (m && dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_ERROR) {
    if (std::strcmp(key, "AccessibleId") == 0 && dbus_message_is_error(m, DBUS_ERROR_UNKNOWN_INTERFACE))
      out.accessibleIdRefused = true;
    return;
  }
  if (!hasSignature(m, "v")) return;
  DBusMessageIter iter, value;
  dbus_message_iter_init(m, &iter);
  dbus_message_iter_recurse(&iter, &value);
  const int type = dbus_message_iter_get_arg_type(&value);
  if (type == DBUS_TYPE_STRING && (std::strcmp(key, "Name") == 0 || std::strcmp(key, "AccessibleId") == 0)) {
    const char* text = nullptr;
    dbus_message_iter_get_basic(&value, &text);
    (key[0] == 'N' ? out.name : out.accessibleId) = text ? text : "";
  } else if (type == DBUS_TYPE_INT32 && std::strcmp(key, "ChildCount") == 0) {
    dbus_int32_t count = 0;
    dbus_message_iter_get_basic(&value, &count);
    out.childCount = count;
  } else if (std::strcmp(key, "Parent") == 0) {
    std::string bus, path;
    if (parseRef(&value, bus, path)) {
      out.parentBus = bus;
      out.parentPath = path;
    }
  }
}

std::vector<ElementReads> readBurst(const std::vector<BurstTarget>& targets, const std::vector<unsigned>& what,
                                    AtspiCoordType coordType, const FirstExtents* first,
                                    const std::function<void()>& meanwhile) {
  Calls calls;
  struct Sent {
    std::size_t extents = 0, states = 0, role = 0, children = 0;
    std::size_t properties[kPropertyCount] = {};
  };
  std::vector<Sent> sent(targets.size());
  const dbus_uint32_t coords = static_cast<dbus_uint32_t>(coordType);
  const char* iface = kAccessible;
  auto pathAt = [&](std::size_t i) {
    return targets[i].path.empty() ? pathOf(targets[i].accessible) : targets[i].path;
  };
  auto sendExtents = [&](std::size_t i) {
    return calls.send(targets[i].accessible, pathAt(i), kComponent, "GetExtents", [&](DBusMessage* m) {
      return dbus_message_append_args(m, DBUS_TYPE_UINT32, &coords, DBUS_TYPE_INVALID) != 0;
    });
  };
  if (first && (first->target >= targets.size() || !(what[first->target] & kReadExtents))) first = nullptr;
  if (first) sent[first->target].extents = sendExtents(first->target);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    AtspiAccessible* a = targets[i].accessible;
    const std::string path = pathAt(i);
    const unsigned reads = what[i];
    if ((reads & kReadExtents) && !(first && first->target == i)) sent[i].extents = sendExtents(i);
    if (reads & kReadStates) sent[i].states = calls.send(a, path, kAccessible, "GetState");
    if (reads & kReadRole) sent[i].role = calls.send(a, path, kAccessible, "GetRole");
    if (reads & kReadChildren) sent[i].children = calls.send(a, path, kAccessible, "GetChildren");
    for (std::size_t k = 0; k < kPropertyCount; ++k)
      if (reads & kPropertyReads[k])
        sent[i].properties[k] = calls.send(a, path, kProperties, "Get", [&](DBusMessage* m) {
          const char* name = kPropertyNames[k];
          return dbus_message_append_args(m, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name,
                                          DBUS_TYPE_INVALID) != 0;
        });
  }
  std::vector<ElementReads> out(targets.size());
  auto takeExtents = [&](std::size_t i) {
    Reply reply(calls.take(sent[i].extents));
    out[i].extents = parseExtents(reply.message);
    out[i].extentsFailed = !out[i].extents;
  };
  if (first) {
    takeExtents(first->target);
    if (out[first->target].extents && first->then) first->then(*out[first->target].extents);
  }
  if (meanwhile) meanwhile();
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const unsigned reads = what[i];
    ElementReads& r = out[i];
    r.asked = reads;
    if ((reads & kReadExtents) && !(first && first->target == i)) takeExtents(i);
    if (reads & kReadStates) {
      Reply reply(calls.take(sent[i].states));
      r.states = parseStates(reply.message);
      r.statesFailed = !r.states;
    }
    if (reads & kReadRole) {
      Reply reply(calls.take(sent[i].role));
      r.role = parseRole(reply.message);
    }
    for (std::size_t k = 0; k < kPropertyCount; ++k)
      if (reads & kPropertyReads[k]) {
        Reply reply(calls.take(sent[i].properties[k], true));
        parseProperty(reply.message, kPropertyNames[k], r);
      }
    if (reads & kReadChildren) {
      Reply reply(calls.take(sent[i].children, true));
      // As many places as the count read with it says, and never more than a list may hold.
      const std::size_t most = static_cast<std::size_t>(kMaxWholeList);
      const std::size_t known = r.childCount && *r.childCount > 0 ? static_cast<std::size_t>(*r.childCount) : 0;
      std::vector<std::optional<ChildRef>> list(known ? std::min(known, most) : most);
      if (wholeListFrom(reply.message, busNameOf(targets[i].accessible), known, list)) r.children = std::move(list);
    }
  }
  return out;
}

std::vector<std::optional<ChildRef>> childrenBurst(AtspiAccessible* parent, int count, int whole) {
  std::vector<std::optional<ChildRef>> out(static_cast<std::size_t>(std::max(count, 0)));
  const std::string path = pathOf(parent);
  // The whole list is one call where the application answers it: one reply instead of a
  // call a child, each of which the application answers in turn (Qt, LibreOffice, Firefox).
  if (count > 1 && asksWholeList(parent, whole)) {
    Calls calls;
    calls.send(parent, path, kAccessible, "GetChildren");
    Reply reply(calls.take(0, true));
    if (wholeListFrom(reply.message, busNameOf(parent), static_cast<std::size_t>(std::min(count, whole)), out))
      return out;
    out.assign(out.size(), std::nullopt);
  }
  Calls calls;
  for (int i = 0; i < count; ++i) {
    const dbus_int32_t index = i;
    calls.send(parent, path, kAccessible, "GetChildAtIndex", [&](DBusMessage* m) {
      return dbus_message_append_args(m, DBUS_TYPE_INT32, &index, DBUS_TYPE_INVALID) != 0;
    });
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    Reply reply(calls.take(i));
    if (!hasSignature(reply.message, "(so)")) continue;
    DBusMessageIter iter;
    dbus_message_iter_init(reply.message, &iter);
    ChildRef ref;
    if (parseRef(&iter, ref.bus, ref.path) && !ref.path.empty()) out[i] = std::move(ref);
  }
  return out;
}

std::vector<PointReply> pointBurst(const std::vector<AtspiAccessible*>& at, int x, int y, AtspiCoordType coordType,
                                   const std::function<void()>& meanwhile) {
  Calls calls;
  const dbus_int32_t px = x, py = y;
  const dbus_uint32_t coords = static_cast<dbus_uint32_t>(coordType);
  for (AtspiAccessible* a : at)
    calls.send(a, pathOf(a), kComponent, "GetAccessibleAtPoint", [&](DBusMessage* m) {
      return dbus_message_append_args(m, DBUS_TYPE_INT32, &px, DBUS_TYPE_INT32, &py, DBUS_TYPE_UINT32, &coords,
                                      DBUS_TYPE_INVALID) != 0;
    });
  if (meanwhile) meanwhile();
  std::vector<PointReply> out(at.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    Reply reply(calls.take(i));
    if (!hasSignature(reply.message, "(so)")) continue;
    DBusMessageIter iter;
    dbus_message_iter_init(reply.message, &iter);
    out[i].ok = parseRef(&iter, out[i].bus, out[i].path);
  }
  return out;
}

}  // namespace rec
