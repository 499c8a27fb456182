#include "platform/linux/atspi_wire.h"

#include <dbus/dbus.h>
#if !defined(ATSPI_MAJOR_VERSION)
#include <dlfcn.h>
#endif

#include <string_view>

namespace rec {
namespace {

// The application's process id, kept by the libatspi of Debian unstable (2.62), not by
// 2.56's: gated by the field itself, so that the headers decide.
template <typename App>
concept HasPid = requires(App a) { a.pid; };

template <typename App>
void forgetPid(App* app) {
  if constexpr (HasPid<App>) app->pid = 0;  // as a new application starts
}

}  // namespace

std::string objectId(const std::string& busName, const std::string& path) { return busName + path; }

std::string objectId(AtspiAccessible* a) { return objectId(busNameOf(a), pathOf(a)); }

AtspiApplication* applicationOf(AtspiAccessible* a) { return a ? ATSPI_OBJECT(a)->app : nullptr; }

std::string busNameOf(AtspiApplication* app) { return app && app->bus_name ? app->bus_name : ""; }

std::string busNameOf(AtspiAccessible* a) { return busNameOf(applicationOf(a)); }

std::string pathOf(AtspiAccessible* a) {
  const char* path = a ? ATSPI_OBJECT(a)->path : nullptr;
  return path ? path : "";
}

bool sameObject(AtspiAccessible* a, AtspiAccessible* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  AtspiObject* x = ATSPI_OBJECT(a);
  AtspiObject* y = ATSPI_OBJECT(b);
  return x->app && y->app && x->path && y->path && x->app->bus_name && y->app->bus_name &&
         std::string_view(x->path) == y->path && std::string_view(x->app->bus_name) == y->app->bus_name;
}

CallRoute routeOf(AtspiAccessible* a) {
  AtspiApplication* app = applicationOf(a);
  if (!app || !app->bus || !app->bus_name) return {};
  return {app->bus, app->bus_name};
}

AtspiVersion atspiVersion() {
  gint major = 0, minor = 0, micro = 0;
#if defined(ATSPI_MAJOR_VERSION)
  // The headers' version macros came with the function (2.50); ATSPI_CHECK_VERSION only
  // after 2.56.
  atspi_get_version(&major, &minor, &micro);
#else
  // Looked up, so that a program built with older headers (Debian 12's 2.46) knows the
  // newer library it may run on; a library older than 2.50 has no such function.
  using GetVersion = void (*)(gint*, gint*, gint*);
  auto get = reinterpret_cast<GetVersion>(dlsym(RTLD_DEFAULT, "atspi_get_version"));
  if (!get) return {};
  get(&major, &minor, &micro);
#endif
  return {major, minor, micro};
}

std::string versionText(AtspiVersion v) {
  if (v.major == 0) return "older than 2.50";
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.micro);
}

TableRule tableRuleOf(AtspiVersion running, bool builtWithPid) {
  if (running.major == 0) return TableRule::owning;  // before 2.50
  if (running.major != 2) return TableRule::unknown;
  if (running.minor <= 56) return TableRule::owning;
  if (running.minor >= 58 && running.minor <= 62 && builtWithPid) return TableRule::borrowing;
  return TableRule::unknown;
}

TableRule tableRule() {
  static const TableRule rule = tableRuleOf(atspiVersion(), HasPid<AtspiApplication>);
  return rule;
}

GHashTable* newObjectTable(TableRule rule) {
  return g_hash_table_new_full(g_str_hash, g_str_equal, g_free, rule == TableRule::owning ? g_object_unref : nullptr);
}

std::string tableRuleLine(TableRule rule, AtspiVersion running) {
  if (rule != TableRule::unknown) return "";
  return "libatspi " + versionText(running) +
         " is one this recorder cannot reconnect with: when the accessibility bus restarts, start the recorder "
         "again";
}

bool applicationConnected(AtspiApplication* app) {
  return app && app->bus && dbus_connection_get_is_connected(app->bus);
}

Renewal renewApplication(AtspiApplication* app, DBusConnection* bus, TableRule rule) {
  if (!app || applicationConnected(app)) return Renewal::fresh;
  if (rule == TableRule::unknown) return Renewal::refused;
  Renewal result = Renewal::fresh;
  // Disposed, it has neither (its root may be new: libatspi makes one for a name it finds).
  if (app->bus || app->hash) {
    g_object_run_dispose(G_OBJECT(app));
    result = Renewal::renewed;
  }
  app->bus = dbus_connection_ref(bus);
  app->hash = newObjectTable(rule);
  app->cache = ATSPI_CACHE_UNDEFINED;
  // Else the new application under an old name answers with the old one's process.
  forgetPid(app);
  g_clear_pointer(&app->toolkit_name, g_free);
  g_clear_pointer(&app->toolkit_version, g_free);
  g_clear_pointer(&app->atspi_version, g_free);
  return result;
}

}  // namespace rec
