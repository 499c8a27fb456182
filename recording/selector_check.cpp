#include "recording/selector_check.h"

#include <stdexcept>
#include <utility>

namespace rec {
namespace {

// As deep as a capture's chain may be.
constexpr std::size_t kMaxLevels = 512;

const std::string& textMember(const Json& node, const char* key) {
  auto it = node.find(key);
  if (it == node.end() || !it->is_string())
    throw std::invalid_argument(std::string("a selector level without a text ") + key);
  return it->get_ref<const std::string&>();
}

}  // namespace

std::vector<SelectorLevel> selectorLevels(const Json& element) {
  std::vector<SelectorLevel> levels;
  const Json* node = &element;
  while (true) {
    if (!node->is_object()) throw std::invalid_argument("the entry has no selector");
    if (levels.size() == kMaxLevels) throw std::invalid_argument("the selector is too deep");
    SelectorLevel level;
    level.name = textMember(*node, "name");
    level.cls = textMember(*node, "cls");
    level.controlTypeName = textMember(*node, "controlTypeName");
    auto depth = node->find("depth");
    if (depth == node->end() || !depth->is_number_integer())
      throw std::invalid_argument("a selector level without a whole-number depth");
    level.depth = depth->get<std::int64_t>();
    levels.push_back(std::move(level));
    auto children = node->find("children");
    if (children == node->end()) throw std::invalid_argument("a selector level without children");
    if (children->is_string() && children->get_ref<const std::string&>().empty()) break;
    node = &*children;
  }
  return levels;
}

SelectorSearch::SelectorSearch(DesktopAutomation& desktop, std::vector<SelectorLevel> levels,
                               AutomationElement root, AutomationElement recorded, SelectorCheckLimits limits)
    : desktop_(desktop), levels_(std::move(levels)), root_(std::move(root)), recorded_(std::move(recorded)),
      limits_(limits) {
  if (levels_.empty()) throw std::invalid_argument("the entry has no selector");
  if (!root_) throw std::invalid_argument("the entry has no recorded element");
}

bool SelectorSearch::matches(const AutomationElement& e, const SelectorLevel& level) {
  // Names tell elements apart most often and types next: fewer reads for the rest.
  return desktop_.name(e) == level.name && desktop_.controlTypeName(e) == level.controlTypeName &&
         desktop_.className(e) == level.cls;
}

void SelectorSearch::visit(const AutomationElement& child, std::int64_t distance) {
  ++health_.visited;
  try {
    if (matches(child, levels_[index_])) found_.push_back(child);
  } catch (const std::exception&) {
    ++health_.unreadable;
    return;
  }
  if (distance < levels_[index_].depth) toExpand_.push_back({child, distance});
}

void SelectorSearch::finishLevel() {
  // Below nested matches the same element is reached twice.
  if (levels_[index_].depth > 1) {
    std::vector<AutomationElement> unique;
    for (auto& e : found_) {
      bool seen = false;
      for (const auto& u : unique) {
        try {
          seen = desktop_.isSameElement(e, u);
        } catch (const std::exception&) {
          ++health_.unreadable;
        }
        if (seen) break;
      }
      if (!seen) unique.push_back(std::move(e));
    }
    found_ = std::move(unique);
  }
  if (found_.size() != 1 && !health_.level) {
    health_.level = index_;
    health_.levelMatches = found_.size();
  }
  if (found_.empty() || index_ + 1 == levels_.size()) return finish();
  matched_ = std::move(found_);
  found_.clear();
  nextMatched_ = 0;
  ++index_;
}

void SelectorSearch::finish() {
  done_ = true;
  // An element that did not answer may have been a match: the figures are a lower bound.
  if (health_.unreadable > 0) health_.complete = false;
  if (!health_.complete && found_.size() > 1 && !health_.level) {
    health_.level = index_;
    health_.levelMatches = found_.size();
  }
  if (index_ + 1 != levels_.size()) return found_.clear();
  health_.matches = found_.size();
  if (!recorded_) return;
  for (const auto& e : found_) {
    try {
      if (desktop_.isSameElement(e, recorded_)) {
        health_.recorded = true;
        break;
      }
    } catch (const std::exception&) {
      ++health_.unreadable;
      health_.complete = false;
    }
  }
}

bool SelectorSearch::step(std::chrono::steady_clock::duration slice) {
  if (done_) return true;
  using Clock = std::chrono::steady_clock;
  const auto now = Clock::now();
  const auto sliceEnd = now + slice;
  if (!begun_) {
    // The root's own failures are the desktop's, and reach the caller.
    begun_ = true;
    started_ = now;
    health_.visited = 1;
    if (!matches(root_, levels_[0])) {
      health_.level = 0;
      return finish(), true;
    }
    found_.push_back(root_);
    if (levels_.size() == 1) return finish(), true;
    matched_ = std::move(found_);
    found_.clear();
    index_ = 1;
    nextMatched_ = 1;
    children_ = desktop_.childElements(root_);
    childDistance_ = 1;
  }
  while (true) {
    const auto at = Clock::now();
    if (health_.visited >= limits_.maxVisited || at - started_ >= limits_.maxTime) {
      health_.complete = false;
      return finish(), true;
    }
    if (nextChild_ < children_.size()) {
      visit(children_[nextChild_++], childDistance_);
    } else if (!toExpand_.empty()) {
      Pending next = std::move(toExpand_.front());
      toExpand_.pop_front();
      children_.clear();
      nextChild_ = 0;
      childDistance_ = next.distance + 1;
      try {
        children_ = desktop_.childElements(next.element);
      } catch (const std::exception&) {
        ++health_.unreadable;
      }
    } else if (nextMatched_ < matched_.size()) {
      toExpand_.push_back({matched_[nextMatched_++], 0});
    } else {
      finishLevel();
      if (done_) return true;
    }
    if (Clock::now() >= sliceEnd) return false;
  }
}

SelectorHealth selectorHealth(DesktopAutomation& desktop, const Json& element, const ElementChain& chain,
                             SelectorCheckLimits limits) {
  if (!chain || chain->empty()) throw std::invalid_argument("the entry has no recorded element");
  SelectorSearch search(desktop, selectorLevels(element), chain->back(), chain->front(), limits);
  while (!search.step(std::chrono::hours(1))) {
  }
  return search.health();
}

Json selectorHealthJson(const SelectorHealth& health, const std::vector<SelectorLevel>& levels) {
  Json out = Json::object();
  out["matches"] = health.matches;
  out["recorded"] = health.recorded;
  if (health.level && *health.level < levels.size()) {
    const std::size_t index = *health.level;
    const SelectorLevel& at = levels[index];
    std::string within;
    for (std::size_t i = index; i-- > 0;) {
      if (!levels[i].name.empty()) {
        within = levels[i].name;
        break;
      }
    }
    Json level = Json::object();
    level["index"] = index;
    level["matches"] = health.levelMatches;
    level["name"] = at.name;
    level["cls"] = at.cls;
    level["controlTypeName"] = at.controlTypeName;
    level["within"] = within;
    out["level"] = std::move(level);
  } else {
    out["level"] = nullptr;
  }
  out["complete"] = health.complete;
  out["visited"] = health.visited;
  out["unreadable"] = health.unreadable;
  return out;
}

}  // namespace rec
