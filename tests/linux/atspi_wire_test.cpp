#include "platform/linux/atspi_wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rec {
namespace {

TEST(AtspiWire, TableRuleByVersion) {
  struct Case {
    AtspiVersion running;
    bool builtWithPid;  // headers of unstable's 2.62 (Debian 12's and 13's have no such field)
    TableRule rule;
  };
  const Case cases[] = {
      {{0, 0, 0}, false, TableRule::owning},      // older than 2.50: Debian 12's 2.46
      {{2, 50, 0}, false, TableRule::owning},
      {{2, 56, 2}, false, TableRule::owning},     // Debian 13
      {{2, 56, 2}, true, TableRule::owning},
      {{2, 57, 1}, true, TableRule::unknown},     // a development release: the change lies in it
      {{2, 58, 0}, true, TableRule::borrowing},
      {{2, 60, 3}, true, TableRule::borrowing},
      {{2, 62, 1}, true, TableRule::borrowing},   // Debian unstable, built there
      {{2, 62, 1}, false, TableRule::unknown},    // Debian 12's package on unstable
      {{2, 63, 0}, true, TableRule::unknown},
      {{2, 64, 0}, true, TableRule::unknown},
      {{3, 0, 0}, true, TableRule::unknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tableRuleOf(c.running, c.builtWithPid), c.rule) << versionText(c.running) << " " << c.builtWithPid;
    EXPECT_EQ(tableRuleLine(c.rule, c.running).empty(), c.rule != TableRule::unknown) << versionText(c.running);
  }
  EXPECT_EQ(tableRuleLine(TableRule::unknown, {2, 64, 0}),
            "libatspi 2.64.0 is one this recorder cannot reconnect with: when the accessibility bus restarts, "
            "start the recorder again");
  // This process's library is one whose rules are known (Debian 12, 13 and unstable).
  EXPECT_NE(tableRule(), TableRule::unknown) << versionText(atspiVersion());
}

// libatspi's side of an object table, as each rule fills it: an owning table takes a
// reference at insert; a borrowing one takes none and loses an object when it goes.
struct StandIn {
  TableRule rule;
  GHashTable* table;
  struct Entry {
    GHashTable* table;
    std::string path;
  };
  std::vector<Entry*> entries;

  static void gone(gpointer data, GObject*) {
    auto* entry = static_cast<Entry*>(data);
    g_hash_table_remove(entry->table, entry->path.c_str());
    entry->table = nullptr;
  }
  void insert(const std::string& path, GObject* object) {
    if (rule == TableRule::owning) {
      g_hash_table_insert(table, g_strdup(path.c_str()), g_object_ref(object));
      return;
    }
    g_hash_table_insert(table, g_strdup(path.c_str()), object);
    entries.push_back(new Entry{table, path});
    g_object_weak_ref(object, gone, entries.back());
  }
  // The application's end: what is still in the table goes with it.
  void end(const std::vector<GObject*>& objects) {
    for (std::size_t i = 0; rule != TableRule::owning && i < entries.size(); ++i)
      if (entries[i]->table) g_object_weak_unref(objects[i], gone, entries[i]);
    g_hash_table_unref(table);
    for (Entry* e : entries) delete e;
  }
};

int refs(GObject* object) { return static_cast<int>(g_atomic_int_get(&object->ref_count)); }

// The table a renewal makes, filled by the library of each rule, then its objects let go
// by their users and the application ended: every object is released exactly as often as
// it was taken. The renewal of before (g_object_unref as the value destructor whatever
// the version) releases on 2.58 and later what the table never took.
TEST(AtspiWire, RenewedTableReleasesOnlyWhatItTook) {
  struct Case {
    const char* what;
    TableRule library;   // how the running libatspi fills the table
    TableRule renewal;   // the rule the renewed table was made for
    int extraReleases;   // by the end, beyond the users' own: +1 released twice, -1 leaked
  };
  const Case cases[] = {
      {"2.46 to 2.56, renewed for them", TableRule::owning, TableRule::owning, 0},
      {"2.58 to 2.62, renewed for them", TableRule::borrowing, TableRule::borrowing, 0},
      {"2.58 to 2.62, renewed as before", TableRule::borrowing, TableRule::owning, 1},
      {"2.56, renewed as for 2.58", TableRule::owning, TableRule::borrowing, -1},
  };
  for (const Case& c : cases) {
    StandIn library{c.library, newObjectTable(c.renewal), {}};
    std::vector<GObject*> objects;
    for (int i = 0; i < 3; ++i) {
      GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));  // the user's reference
      // The test's own two, to count against: one release too many leaves it alive.
      g_object_ref(object);
      g_object_ref(object);
      library.insert("/org/a11y/atspi/accessible/" + std::to_string(i), object);
      objects.push_back(object);
    }
    // The first user lets go before the application ends, the others after.
    g_object_unref(objects[0]);
    library.end(objects);
    for (std::size_t i = 1; i < objects.size(); ++i) g_object_unref(objects[i]);
    for (GObject* object : objects) {
      EXPECT_EQ(refs(object), 2 - c.extraReleases) << c.what;
      // Back to the test's two, then dropped.
      while (refs(object) < 2) g_object_ref(object);
      while (refs(object) > 2) g_object_unref(object);
      g_object_unref(object);
      g_object_unref(object);
    }
  }
}

TEST(AtspiWire, IdentityIsBusNameThenPath) {
  EXPECT_EQ(objectId(":1.42", "/org/a11y/atspi/accessible/7"), ":1.42/org/a11y/atspi/accessible/7");
  // Names hold no '/', so no two pairs spell one identity.
  EXPECT_NE(objectId(":1.4", "/2/x"), objectId(":1.42", "/x"));
  EXPECT_EQ(objectId(nullptr), "");
  EXPECT_EQ(busNameOf(static_cast<AtspiAccessible*>(nullptr)), "");
  EXPECT_FALSE(sameObject(nullptr, reinterpret_cast<AtspiAccessible*>(&refs)));
}

}  // namespace
}  // namespace rec
