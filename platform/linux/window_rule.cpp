#include "platform/linux/window_rule.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace rec {
namespace {

std::mutex g_ownMutex;
std::vector<unsigned long> g_own;

}  // namespace

int windowUnderPoint(const std::vector<StackedWindow>& topFirst, int x, int y) {
  for (std::size_t i = 0; i < topFirst.size(); ++i) {
    const StackedWindow& w = topFirst[i];
    if (w.ours || !w.viewable || !w.rect.contains(x, y)) continue;
    if (w.input && std::none_of(w.input->begin(), w.input->end(),
                                [&](const ScreenRect& r) { return r.contains(x, y); }))
      continue;
    return static_cast<int>(i);
  }
  return -1;
}

void noteOwnWindow(unsigned long id) {
  std::lock_guard guard(g_ownMutex);
  g_own.push_back(id);
}

void forgetOwnWindow(unsigned long id) {
  std::lock_guard guard(g_ownMutex);
  g_own.erase(std::remove(g_own.begin(), g_own.end(), id), g_own.end());
}

bool isOwnWindow(unsigned long id) {
  std::lock_guard guard(g_ownMutex);
  return std::find(g_own.begin(), g_own.end(), id) != g_own.end();
}

bool anyOwnWindow() {
  std::lock_guard guard(g_ownMutex);
  return !g_own.empty();
}

std::string popupWithoutElement(const PopupFacts& popup) {
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", popup.id);
  std::string out = "the popup window ";
  out += id;
  if (!popup.windowClass.empty()) out += " of " + popup.windowClass;
  if (!popup.name.empty()) out += " (\"" + popup.name + "\")";
  out += " at (" + std::to_string(popup.rect.x) + ", " + std::to_string(popup.rect.y) + ", " +
         std::to_string(popup.rect.width) + " x " + std::to_string(popup.rect.height) + ")";
  out += " lies over the point, and none of its elements holds it";
  return out;
}

}  // namespace rec
