#pragma once
// Does a recorded selector find its element again, and only it? Our reading of how a
// replay finds an element: from the desktop root, each level's candidates are the
// elements within `depth` levels below each element matched at the level above whose
// name, class and control-type name equal the level's exactly.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/json_text.h"
#include "platform/desktop_automation.h"

namespace rec {

struct SelectorLevel {
  std::string name;
  std::string cls;
  std::string controlTypeName;
  std::int64_t depth = 1;
};

// The levels of a selector's nested nodes, the root's first. Throws
// std::invalid_argument for anything but nodes of the capture record's form.
std::vector<SelectorLevel> selectorLevels(const Json& element);

struct SelectorCheckLimits {
  // A check of a large tree stops here and says it was cut short.
  std::size_t maxVisited = 20000;
  std::chrono::milliseconds maxTime{5000};
};

struct SelectorHealth {
  std::size_t matches = 0;   // elements the whole selector finds
  bool recorded = false;     // the recorded element is one of them
  // The first level (0 the root) at which more or fewer than one element matched.
  std::optional<std::size_t> level;
  std::size_t levelMatches = 0;
  // false: cut short by a bound, or some elements could not be read; the figures are a
  // lower bound
  bool complete = true;
  std::size_t visited = 0;   // elements compared
  // elements whose values or children could not be read (gone meanwhile, an application
  // that does not answer, a lost bus)
  std::size_t unreadable = 0;
};

// A check that runs in slices, so that a caller can serve others between them. Without a
// recorded element (an entry brought back from the journal) `recorded` stays false. The
// desktop is asked for the root's values and children at the first step; its failures
// there reach the caller, later ones count the element as unreadable.
class SelectorSearch {
 public:
  SelectorSearch(DesktopAutomation& desktop, std::vector<SelectorLevel> levels, AutomationElement root,
                 AutomationElement recorded, SelectorCheckLimits limits = {});

  // Works until done or `slice` has passed (at least one element per call); true when done.
  bool step(std::chrono::steady_clock::duration slice);
  bool done() const { return done_; }
  const SelectorHealth& health() const { return health_; }
  // Once done, the elements the whole selector found (health().matches of them).
  const std::vector<AutomationElement>& found() const { return found_; }
  const std::vector<SelectorLevel>& levels() const { return levels_; }

 private:
  struct Pending {
    AutomationElement element;
    std::int64_t distance;  // levels below the matched element it was reached from
  };
  void finishLevel();
  void visit(const AutomationElement& child, std::int64_t distance);
  bool matches(const AutomationElement& e, const SelectorLevel& level);
  void finish();

  DesktopAutomation& desktop_;
  std::vector<SelectorLevel> levels_;
  AutomationElement root_;
  AutomationElement recorded_;
  SelectorCheckLimits limits_;
  std::chrono::steady_clock::time_point started_;
  bool begun_ = false;
  bool done_ = false;
  SelectorHealth health_;

  std::size_t index_ = 0;                  // the level being searched
  std::vector<AutomationElement> matched_;  // at the level above it
  std::size_t nextMatched_ = 0;            // the next of them to search below
  std::deque<Pending> toExpand_;           // below the current matched element
  std::vector<AutomationElement> children_;  // of the element being expanded
  std::size_t nextChild_ = 0;
  std::int64_t childDistance_ = 0;
  std::vector<AutomationElement> found_;   // at this level so far
};

// The whole check at once.
SelectorHealth selectorHealth(DesktopAutomation& desktop, const Json& element, const ElementChain& chain,
                             SelectorCheckLimits limits = {});

// The reply: {"matches", "recorded", "level": null or {"index", "matches", "name", "cls",
// "controlTypeName", "within"}, "complete", "visited", "unreadable"}; `within` is the name
// of the nearest named level above, "" when none.
Json selectorHealthJson(const SelectorHealth& health, const std::vector<SelectorLevel>& levels);

}  // namespace rec
