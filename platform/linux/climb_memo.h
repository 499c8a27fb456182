#pragma once
// The ways up by the tree's parents that recent captures climbed in one application: each
// element's path, the parent's path it named then, and its object. A new element whose
// named parent is kept has its whole way up guessed at once, so that one burst reads every
// step (Firefox answers from deep in its page, and a round trip a step cost it a
// millisecond every three steps); each step stands only where the fresh read of the one
// below names it as its parent.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rec {

// Handle: an owning handle of the element's object (GRef in the desktop, anything with
// get() in tests).
template <typename Handle>
class ClimbMemo {
 public:
  using Object = decltype(std::declval<const Handle&>().get());
  struct Step {
    std::string path;
    Object object;  // borrowed from the memo
  };

  // What a step up read of the element at `path` of `bus`: the parent it names ("" none).
  void keep(const std::string& bus, const std::string& path, const std::string& parentPath, Handle object) {
    if (bus != bus_ || kept_.size() >= kMaxKept) {
      kept_.clear();
      bus_ = bus;
    }
    kept_.insert_or_assign(path, Entry{parentPath, std::move(object)});
  }

  // The way up from `path` as the memo has it, `path` first, at most `max` steps; empty
  // where `path` is not kept.
  [[nodiscard]] std::vector<Step> wayUp(const std::string& bus, const std::string& path, std::size_t max) const {
    std::vector<Step> out;
    if (bus != bus_) return out;
    std::string at = path;
    while (out.size() < max) {
      auto it = kept_.find(at);
      if (it == kept_.end()) break;
      out.push_back({at, it->second.object.get()});
      at = it->second.parentPath;
      if (at.empty()) break;
      // A loop in what was kept (paths reused meanwhile) ends the guess.
      for (const Step& s : out)
        if (s.path == at) return out;
    }
    return out;
  }

  // The parent that the element at `path` named when it was kept ("" none or not kept).
  [[nodiscard]] std::string parentOf(const std::string& bus, const std::string& path) const {
    if (bus != bus_) return {};
    auto it = kept_.find(path);
    return it == kept_.end() ? std::string() : it->second.parentPath;
  }

  void clear() {
    kept_.clear();
    bus_.clear();
  }

 private:
  // One document's ways up are a few dozen elements; a memo past this starts again.
  static constexpr std::size_t kMaxKept = 256;
  struct Entry {
    std::string parentPath;
    Handle object;
  };
  std::string bus_;
  std::map<std::string, Entry> kept_;
};

// How many steps of a guessed way up (`guessed`, paths from the parent up) the fresh reads
// confirm, given the parent each step's read names now (none where its read failed): the
// first step always (the element itself named it), each later one where the step below
// names it.
[[nodiscard]] inline std::size_t confirmedSteps(const std::vector<std::string>& guessed,
                                                const std::vector<std::optional<std::string>>& namedParents) {
  if (guessed.empty()) return 0;
  std::size_t n = 1;
  while (n < guessed.size() && n - 1 < namedParents.size() && namedParents[n - 1] &&
         *namedParents[n - 1] == guessed[n])
    ++n;
  return n;
}

}  // namespace rec
