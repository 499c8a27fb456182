#pragma once
// Our own synthetic input, told apart from the user's. XRecord and XInput2 report XTest
// events like any device's (the tests' xdotool input is XTest too and must be recorded),
// so the marking is ours: what we are about to send is noted before the XTest call, and
// the hooks pass over the events that match a note.
#include <chrono>
#include <mutex>
#include <vector>

namespace rec {

class OwnInput {
 public:
  using Clock = std::chrono::steady_clock;
  // A note is kept this long: the hook's thread reads our events within milliseconds.
  static constexpr std::chrono::milliseconds kKeep{2000};

  // Before our press and release of `button` at (x, y).
  void expectClick(unsigned button, int x, int y, Clock::time_point now = Clock::now());
  // A button event the hook saw: true (and the note used up) when it is one of ours.
  [[nodiscard]] bool takeButton(unsigned button, int x, int y, bool pressed, Clock::time_point now = Clock::now());
  // While we type, and for kKeep after: key presses are ours.
  void typing(Clock::time_point now = Clock::now());
  [[nodiscard]] bool keysOurs(Clock::time_point now = Clock::now());

 private:
  struct Note {
    unsigned button;
    int x, y;
    bool pressed;
    Clock::time_point until;
  };
  std::mutex mutex_;
  std::vector<Note> notes_;
  Clock::time_point keysUntil_{};
};

// The process's one marker: the desktop that sends and the hooks that watch share it.
OwnInput& ownInput();

}  // namespace rec
