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
  // A character the keyboard has no key for: the registry that types it maps a spare key
  // we cannot know in advance, so any key but Escape stands for it.
  static constexpr unsigned kSpareKey = 0;

  // Before our press and release of `button` at (x, y).
  void expectClick(unsigned button, int x, int y, Clock::time_point now = Clock::now());
  // A button event the hook saw: true (and the note used up) when it is one of ours.
  [[nodiscard]] bool takeButton(unsigned button, int x, int y, bool pressed, Clock::time_point now = Clock::now());
  // Before our presses of these key codes, in this order.
  void expectKeys(const std::vector<unsigned>& keys, Clock::time_point now = Clock::now());
  // A key press the hook saw: true (and the note used up) when it is one of ours still due.
  // Notes before the one it matches are dropped (their events never came).
  [[nodiscard]] bool takeKey(unsigned key, bool escape, Clock::time_point now = Clock::now());

 private:
  struct Note {
    unsigned button;
    int x, y;
    bool pressed;
    Clock::time_point until;
  };
  struct KeyNote {
    unsigned key;
    Clock::time_point until;
  };
  std::mutex mutex_;
  std::vector<Note> notes_;
  std::vector<KeyNote> keys_;
};

// The process's one marker: the desktop that sends and the hooks that watch share it.
OwnInput& ownInput();

}  // namespace rec
