#pragma once
// Many AT-SPI reads in one round trip: libatspi asks one call at a time and waits for
// each reply, but the protocol does not; a burst sends every call on its application's
// connection first and then collects the replies, so that the waits overlap.
#include <atspi/atspi.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/atspi_wire.h"
#include "platform/linux/screen_rect.h"

typedef struct DBusMessage DBusMessage;

namespace rec {

// Where a call goes: an object of an application, by its bus name and path. The
// connection is the application's own (libatspi's, peer to peer where it made one).
struct BurstTarget {
  AtspiAccessible* accessible = nullptr;  // for its application's connection
  std::string path;                       // empty: the accessible's own path
};

// A child of an element, as (bus name, path).
struct ChildRef {
  std::string bus, path;
};

// What one burst read of one element: each member unset where it was not asked, or the
// call failed (the reads of libatspi then decide, as they always did).
struct ElementReads {
  unsigned asked = 0;  // the BurstRead bits asked
  std::optional<ScreenRect> extents;  // as the application gave them, in the coordinates asked
  bool extentsFailed = false;         // asked, and the call failed
  std::optional<std::uint64_t> states;  // bit n: AtspiStateType n
  bool statesFailed = false;
  std::optional<AtspiRole> role;
  std::optional<std::string> name;
  std::optional<std::string> accessibleId;
  // The application answered the accessible id with an error that says it has none
  // (Qt 5 knows no such property): what libatspi makes of that answer is its own.
  bool accessibleIdRefused = false;
  std::optional<std::string> parentBus, parentPath;  // "" path: no parent
  std::optional<int> childCount;
  // Its children as one list (kReadChildren), at most kMaxWholeList of them.
  std::optional<std::vector<std::optional<ChildRef>>> children;
  [[nodiscard]] bool hasState(AtspiStateType state) const {
    return states && ((*states >> static_cast<unsigned>(state)) & 1u);
  }
};

enum BurstRead : unsigned {
  kReadExtents = 1,
  kReadStates = 2,
  kReadRole = 4,
  kReadNames = 8,  // name and accessible id
  kReadParent = 16,
  kReadChildCount = 32,
  kReadChildren = 64,  // GetChildren: ask it only of elements with few children
  kReadProperties = kReadNames | kReadParent | kReadChildCount,
};

// One target's extents wanted before the rest of a burst: its call goes first, and `then`
// runs as soon as its reply is in, while the application still answers the others.
struct FirstExtents {
  std::size_t target = 0;  // asked with kReadExtents
  std::function<void(const ScreenRect&)> then;
};

// The reads of `what` of every target, all sent before any reply is awaited. Each call
// waits at most about a second from its sending, so a hung application holds the whole
// burst about that long.
// `meanwhile` runs once every call is sent (and the first extents are in), before the
// other replies are awaited: calls of its own then overlap the burst.
[[nodiscard]] std::vector<ElementReads> readBurst(const std::vector<BurstTarget>& targets,
                                                  const std::vector<unsigned>& what,
                                                  AtspiCoordType coordType,
                                                  const FirstExtents* first = nullptr,
                                                  const std::function<void()>& meanwhile = {});

// The reply to Properties.Get of `key` (Name, AccessibleId, ChildCount or Parent of the
// accessible interface) into `out`: a value of the right type, or the error with which an
// application says it has no accessible id. Anything else leaves `out` as it was.
void parseProperty(DBusMessage* reply, const char* key, ElementReads& out);

// The children at the indexes [0, count) of `parent`; unset where a call failed. `whole`: how many children the parent has, where that is known (else -1);
// up to kMaxWholeList of them are asked as one list.
inline constexpr int kMaxWholeList = 512;
// Whether `parent`, with `whole` children (-1 not known), is asked for them as one list:
// few enough of them, and an application that knows the call.
[[nodiscard]] bool asksWholeList(AtspiAccessible* parent, int whole);
[[nodiscard]] std::vector<std::optional<ChildRef>> childrenBurst(AtspiAccessible* parent, int count, int whole = -1);
// A GetChildren reply into the first out.size() places of `out` (a null reference, or one
// past the reply's end, leaves its place unset): how many it lists, none where the reply
// is no such list.
std::optional<std::size_t> parseChildren(DBusMessage* reply, std::vector<std::optional<ChildRef>>& out);

// The toolkit's point query (Component.GetAccessibleAtPoint) asked of every element of
// `at` at once, at the same point in the coordinates of `coordType`: where the last walk
// from a start went, the next walk's queries are known before their answers.
struct PointReply {
  bool ok = false;      // false: the call failed or could not be sent
  std::string bus, path;  // empty path: no element there
};
// `meanwhile` as in readBurst.
[[nodiscard]] std::vector<PointReply> pointBurst(const std::vector<AtspiAccessible*>& at, int x, int y,
                                                 AtspiCoordType coordType, const std::function<void()>& meanwhile = {});

}  // namespace rec
