#pragma once
// The one place that reads or writes libatspi's structs (AtspiObject, AtspiApplication);
// everything else asks through these functions. What libatspi does with them has changed
// between its versions, and the version gates live here too.
#include <atspi/atspi.h>

#include <string>

typedef struct DBusConnection DBusConnection;

namespace rec {

// An object's identity, spelled one way everywhere: its application's bus name followed
// by its path (":1.42/org/a11y/atspi/accessible/7"). Bus names hold no '/', so the two
// parts never run into each other. The bus name alone is the application's identity, on
// one bus connection: a new bus hands the same names out again.
[[nodiscard]] std::string objectId(const std::string& busName, const std::string& path);
[[nodiscard]] std::string objectId(AtspiAccessible* a);
// "" where libatspi has none.
[[nodiscard]] std::string busNameOf(AtspiAccessible* a);
[[nodiscard]] std::string pathOf(AtspiAccessible* a);
// The same object, also when libatspi made two proxies of it.
[[nodiscard]] bool sameObject(AtspiAccessible* a, AtspiAccessible* b);

[[nodiscard]] AtspiApplication* applicationOf(AtspiAccessible* a);
[[nodiscard]] std::string busNameOf(AtspiApplication* app);
// Where a call of our own to the object goes: the application's connection and name;
// both null when libatspi has neither.
struct CallRoute {
  DBusConnection* bus = nullptr;
  const char* busName = nullptr;
};
[[nodiscard]] CallRoute routeOf(AtspiAccessible* a);

// libatspi's version at run time: the library loaded may be newer than the headers this
// program was built with (a package built on one release and run on the next).
struct AtspiVersion {
  int major = 0, minor = 0, micro = 0;  // 0.0.0: older than 2.50, which cannot say
};
[[nodiscard]] AtspiVersion atspiVersion();
[[nodiscard]] std::string versionText(AtspiVersion v);

// How libatspi fills an application's table of objects (path to object):
//   owning    up to 2.56: the table takes a reference at insert and drops it on removal;
//   borrowing 2.58 to 2.62: no reference taken, and an object leaves the table when it is
//             disposed; the application keeps its process id (a field that came after
//             2.56), which a renewal must forget, so this needs headers that have it;
//   unknown   anything else (a development 2.57, 2.63 and later, or 2.58 and later under
//             a program built with 2.56's headers or older): an application is never
//             renewed, and after a bus restart capture waits for the recorder to be
//             started again.
enum class TableRule { owning, borrowing, unknown };
// `builtWithPid`: this program's headers give the application its process id field.
[[nodiscard]] TableRule tableRuleOf(AtspiVersion running, bool builtWithPid);
[[nodiscard]] TableRule tableRule();  // of this process, read once
// An empty object table (path to object) as libatspi of `rule` makes one: its values
// released on removal for owning, left alone for borrowing.
[[nodiscard]] GHashTable* newObjectTable(TableRule rule);
// The start-up console line for a rule that rules out a reconnect, else "".
[[nodiscard]] std::string tableRuleLine(TableRule rule, AtspiVersion running);

// Whether the application's own connection is up.
[[nodiscard]] bool applicationConnected(AtspiApplication* app);

enum class Renewal {
  fresh,    // a live application, or one libatspi made new: nothing to do
  renewed,  // one of the old bus, made fit for the new one; what came through it is stale
  refused,  // the table rule is unknown: left alone (see TableRule)
};
// libatspi (2.46 at least) keeps its applications in a table by bus name for the life of
// the process. atspi_exit() disposes them (no bus, no object table, no root) but leaves
// them in that table, and a new bus hands the same unique names (":1.N") out again, so a
// name of the new bus finds an application of the old one: a call through it fails, or
// sends on no connection, or answers from the old objects. Such an application is made
// new here before anything is asked through it: the new bus, an empty object table of
// the rule libatspi fills it by, no cache, no toolkit read. One still holding the old,
// closed connection (never disposed) is disposed first.
Renewal renewApplication(AtspiApplication* app, DBusConnection* bus, TableRule rule);

}  // namespace rec
