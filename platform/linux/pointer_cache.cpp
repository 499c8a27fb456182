#include "platform/linux/pointer_cache.h"

#include <utility>

namespace rec {

void PointerCache::keep(const PointerSighting& at, AutomationElement element, std::string_view busName,
                        const ScreenRect& extents, Clock::time_point now) {
  // An answer whose extents do not hold the pointer could never be confirmed.
  if (!element || extents.empty() || !extents.contains(at.x, at.y)) {
    kept_.reset();
    return;
  }
  kept_ = Kept{at, std::move(element), std::string(busName), extents, now, CacheVerdict::reuse};
}

CacheVerdict PointerCache::precheck(const PointerSighting& now, Clock::time_point t) const {
  if (!kept_) return CacheVerdict::empty;
  if (!(now == kept_->at)) return CacheVerdict::pointerMoved;
  if (kept_->stale != CacheVerdict::reuse) return kept_->stale;
  if (t - kept_->found > kMaxAge || t < kept_->found) return CacheVerdict::tooOld;
  return CacheVerdict::reuse;
}

CacheVerdict PointerCache::confirm(const std::optional<ScreenRect>& extents) const {
  if (!kept_) return CacheVerdict::empty;
  if (!extents) return CacheVerdict::extentsFailed;
  if (!(*extents == kept_->extents) || !extents->contains(kept_->at.x, kept_->at.y))
    return CacheVerdict::extentsChanged;
  return CacheVerdict::reuse;
}

bool frameReusable(const KeptFrame& kept, const WindowPlace& now, int x, int y, PointerCache::Clock::time_point t,
                   std::uint64_t connection) {
  return kept.connection == connection && !now.popup && now == kept.place && kept.candidates == 1 &&
         kept.rect.contains(x, y) && t >= kept.found && t - kept.found <= PointerCache::kMaxAge;
}

}  // namespace rec
