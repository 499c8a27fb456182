#include <gtest/gtest.h>

#include <atspi/atspi.h>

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
    // The same element shown again is kept once more, still with its own reference.
    shown.add(made.back());
    EXPECT_EQ(refs(made.back()), 3u);
    shown.clear();
    EXPECT_TRUE(shown.newestFirst().empty());
    EXPECT_EQ(refs(made.back()), 1u);
    shown.add(made[0]);
  }
  EXPECT_EQ(refs(made[0]), 1u);  // let go at the end
  for (AtspiAccessible* a : made) g_object_unref(a);
}

}  // namespace
}  // namespace rec
