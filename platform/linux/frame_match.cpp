#include "platform/linux/frame_match.h"

namespace rec {
namespace {

constexpr int kSameGeometry = 4;
constexpr int kWithinDecorations = 2;
constexpr int kSameName = 1;

// Window managers' borders and title bars are narrow: a window deep inside a frame (an
// open list, a menu) is not that frame's client window.
constexpr int kMaxBorder = 32;
constexpr int kMaxTitleBar = 64;

bool withinDecorations(const ScreenRect& frame, const ScreenRect& window) {
  if (window.empty() || intersect(window, frame) != window) return false;
  const long long left = window.x - frame.x;
  const long long top = window.y - frame.y;
  const long long right = (static_cast<long long>(frame.x) + frame.width) - (static_cast<long long>(window.x) + window.width);
  const long long bottom = (static_cast<long long>(frame.y) + frame.height) - (static_cast<long long>(window.y) + window.height);
  return left <= kMaxBorder && right <= kMaxBorder && bottom <= kMaxBorder && top <= kMaxTitleBar;
}

int matchScore(const FrameCandidate& frame, const ScreenRect& window, const std::string& windowName) {
  int score = 0;
  if (frame.rect == window)
    score += kSameGeometry;
  else if (withinDecorations(frame.rect, window))
    score += kWithinDecorations;
  if (frame.name == windowName) score += kSameName;
  return score;
}

}  // namespace

FrameChoice chooseFrame(const std::vector<FrameCandidate>& frames, int x, int y,
                        const ScreenRect& window, const std::string& windowName) {
  FrameChoice choice;
  int bestScore = -1;
  long long bestArea = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const FrameCandidate& frame = frames[i];
    if (!hasPlace(frame.rect) || !frame.rect.contains(x, y)) continue;
    const int score = matchScore(frame, window, windowName);
    const long long area = static_cast<long long>(frame.rect.width) * frame.rect.height;
    // On a tie the smaller frame is the likelier one on top (a dialog over its window).
    if (score > bestScore || (score == bestScore && area < bestArea)) {
      choice.index = static_cast<int>(i);
      choice.ownsWindow = score >= kWithinDecorations;
      bestScore = score;
      bestArea = area;
    }
  }
  return choice;
}

}  // namespace rec
