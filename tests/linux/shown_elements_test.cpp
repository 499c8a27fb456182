#include <gtest/gtest.h>

#include <atspi/atspi.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/linux/atspi_events.h"

namespace rec {
namespace {

// The elements an application said it showed are held while kept and let go once pushed
// out, so that a popup announced before the pointer reached it is still there to ask.
TEST(ShownElements, KeepsTheNewestWithAReferenceOfItsOwn) {
  std::vector<AtspiAccessible*> made;
  for (std::size_t i = 0; i < ShownElements::kCapacity + 2; ++i)
    made.push_back(static_cast<AtspiAccessible*>(g_object_new(ATSPI_TYPE_ACCESSIBLE, nullptr)));
  auto refs = [](AtspiAccessible* a) { return G_OBJECT(a)->ref_count; };
  {
    ShownElements shown;
    EXPECT_TRUE(shown.newestFirst().empty());
    for (AtspiAccessible* a : made) shown.add(a);
    EXPECT_EQ(shown.added(), made.size());
    const std::vector<AtspiAccessible*> kept = shown.newestFirst();
    ASSERT_EQ(kept.size(), ShownElements::kCapacity);
    EXPECT_EQ(kept.front(), made.back());
    EXPECT_EQ(kept.back(), made[2]);
    EXPECT_EQ(refs(made[0]), 1u);  // pushed out: let go
    EXPECT_EQ(refs(made[1]), 1u);
    EXPECT_EQ(refs(made.back()), 2u);
    // The same element shown again is kept once, as the newest, with one reference.
    shown.add(made[5]);
    EXPECT_EQ(refs(made[5]), 2u);
    EXPECT_EQ(shown.newestFirst().front(), made[5]);
    EXPECT_EQ(shown.newestFirst().size(), ShownElements::kCapacity);
    EXPECT_EQ(shown.newestFirst().back(), made[2]);
    shown.clear();
    EXPECT_TRUE(shown.newestFirst().empty());
    EXPECT_EQ(refs(made.back()), 1u);
    shown.add(made[0]);
  }
  EXPECT_EQ(refs(made[0]), 1u);  // let go at the end
  for (AtspiAccessible* a : made) g_object_unref(a);
}

AtspiAccessible* madeWithRole(std::optional<AtspiRole> role) {
  auto* a = static_cast<AtspiAccessible*>(g_object_new(ATSPI_TYPE_ACCESSIBLE, nullptr));
  if (role) {
    a->role = *role;
    a->cached_properties |= ATSPI_CACHE_ROLE;
  }
  return a;
}

// Busy applications show elements all the time: what a look found no popup among is not
// asked again, an element shown twice is asked once, and a menu's items shown after it
// leave it kept.
TEST(ShownElements, KeepsWhatMayBeAPopupOnceAndTellsWhatCameSince) {
  constexpr std::optional<AtspiRole> unknown;
  const struct {
    const char* what;
    // Roles of the elements made; then the adds (indexes), `since` taken after `lookAfter` adds.
    std::vector<std::optional<AtspiRole>> roles;
    std::vector<int> adds;
    std::size_t lookAfter;
    std::vector<int> kept, since;
  } cases[] = {
      {"nothing since the last look", {unknown, unknown}, {0, 1}, 2, {1, 0}, {}},
      {"only the new ones since", {unknown, unknown, unknown}, {0, 1, 2}, 1, {2, 1, 0}, {2, 1}},
      {"shown again: once, as new", {unknown, unknown}, {0, 1, 0}, 2, {0, 1}, {0}},
      {"a menu and then its items", {ATSPI_ROLE_MENU, ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_MENU_ITEM,
                                     ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_MENU_ITEM,
                                     ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_MENU_ITEM,
                                     ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_MENU_ITEM},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, {0}, {0}},
      {"a popup's roles kept", {ATSPI_ROLE_POPUP_MENU, ATSPI_ROLE_WINDOW, ATSPI_ROLE_PUSH_BUTTON},
       {0, 1, 2}, 1, {1, 0}, {1}},
  };
  for (const auto& c : cases) {
    std::vector<AtspiAccessible*> made;
    for (const auto& role : c.roles) made.push_back(madeWithRole(role));
    std::vector<int> kept, since;
    {
      ShownElements shown;
      std::uint64_t looked = 0;
      for (std::size_t k = 0; k < c.adds.size(); ++k) {
        if (k == c.lookAfter) looked = shown.added();
        shown.add(made[static_cast<std::size_t>(c.adds[k])]);
      }
      if (c.lookAfter >= c.adds.size()) looked = shown.added();
      auto indexes = [&](const std::vector<AtspiAccessible*>& list) {
        std::vector<int> out;
        for (AtspiAccessible* a : list)
          out.push_back(static_cast<int>(std::find(made.begin(), made.end(), a) - made.begin()));
        return out;
      };
      kept = indexes(shown.newestFirst());
      since = indexes(shown.newestFirst(looked));
    }
    EXPECT_EQ(kept, c.kept) << c.what;
    EXPECT_EQ(since, c.since) << c.what;
    for (AtspiAccessible* a : made) {
      EXPECT_EQ(G_OBJECT(a)->ref_count, 1u) << c.what;
      g_object_unref(a);
    }
  }
}

// A menu whose items came before their roles were known: once a look has read them, the
// next elements shown take their places, not the menu's.
TEST(ShownElements, AnElementKnownToBeNoPopupMakesRoomFirst) {
  std::vector<AtspiAccessible*> items;
  AtspiAccessible* menu = madeWithRole(std::nullopt);
  {
    ShownElements shown;
    shown.add(menu);
    for (std::size_t i = 1; i < ShownElements::kCapacity; ++i) items.push_back(madeWithRole(std::nullopt));
    for (AtspiAccessible* a : items) shown.add(a);
    // A look read the roles.
    menu->role = ATSPI_ROLE_MENU;
    menu->cached_properties |= ATSPI_CACHE_ROLE;
    for (AtspiAccessible* a : items) {
      a->role = ATSPI_ROLE_MENU_ITEM;
      a->cached_properties |= ATSPI_CACHE_ROLE;
    }
    std::vector<AtspiAccessible*> later;
    for (int i = 0; i < 3; ++i) later.push_back(madeWithRole(std::nullopt));
    for (AtspiAccessible* a : later) shown.add(a);
    const std::vector<AtspiAccessible*> kept = shown.newestFirst();
    ASSERT_EQ(kept.size(), ShownElements::kCapacity);
    EXPECT_EQ(kept.front(), later.back());
    EXPECT_EQ(kept.back(), menu);
    // The oldest items went.
    for (std::size_t i = 0; i < later.size(); ++i)
      EXPECT_EQ(std::count(kept.begin(), kept.end(), items[i]), 0) << i;
    for (AtspiAccessible* a : later) g_object_unref(a);
  }
  EXPECT_EQ(G_OBJECT(menu)->ref_count, 1u);
  g_object_unref(menu);
  for (AtspiAccessible* a : items) g_object_unref(a);
}

}  // namespace
}  // namespace rec
