// What the Windows program sets up around the recorder: DPI awareness, the console's
// stop events and its code page.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "platform/windows/console_events.h"
#include "platform/windows/console_output.h"
#include "platform/windows/dpi_awareness.h"

namespace rec {
namespace {

// Which of the scripted awareness calls ran, and what each answers.
struct DpiScript {
  static inline bool v2Takes, v1Takes;
  static inline std::string calls;
  static bool v2() noexcept { calls += "v2 "; return v2Takes; }
  static bool v1() noexcept { calls += "v1 "; return v1Takes; }
  static bool system() noexcept { calls += "system "; return true; }
};

TEST(DpiAwareness, TakesTheBestThatTheSystemHas) {
  struct Case {
    bool v2, v1;
    DpiAwareness result;
    const char* calls;
  };
  const Case cases[] = {
      {true, true, DpiAwareness::perMonitorV2, "v2 "},
      {false, true, DpiAwareness::perMonitorV1, "v2 v1 "},  // Windows 8.1 to 10 1607
      {false, false, DpiAwareness::system, "v2 v1 system "},
  };
  for (const auto& c : cases) {
    DpiScript::v2Takes = c.v2;
    DpiScript::v1Takes = c.v1;
    DpiScript::calls.clear();
    EXPECT_EQ(enableDpiAwareness({DpiScript::v2, DpiScript::v1, DpiScript::system}), c.result) << c.calls;
    EXPECT_EQ(DpiScript::calls, c.calls);
  }
}

std::atomic<int> interrupts{0};
void countInterrupt(int) {
  ++interrupts;
  std::signal(SIGINT, countInterrupt);
}

TEST(ConsoleStopEvents, BreakAndCloseStopAsCtrlCDoes) {
  const auto previous = std::signal(SIGINT, countInterrupt);
  struct Case {
    DWORD event;
    BOOL taken;
  };
  const Case cases[] = {
      {CTRL_BREAK_EVENT, TRUE},
      {CTRL_C_EVENT, FALSE},  // the C runtime's, which the service listens to
      {CTRL_LOGOFF_EVENT, TRUE},
      {CTRL_SHUTDOWN_EVENT, TRUE},
  };
  {
    ConsoleStopEvents events;
    for (const auto& c : cases) {
      const int before = interrupts;
      if (c.event == CTRL_LOGOFF_EVENT || c.event == CTRL_SHUTDOWN_EVENT) continue;  // they wait: below
      EXPECT_EQ(ConsoleStopEvents::handle(c.event), c.taken) << c.event;
      EXPECT_EQ(interrupts - before, c.taken ? 1 : 0) << c.event;
    }
  }

  // A close raises the interrupt at once, then holds the process until main is done.
  auto events = std::make_unique<ConsoleStopEvents>();
  std::atomic<bool> returned{false};
  const int before = interrupts;
  std::thread close([&] {
    EXPECT_TRUE(ConsoleStopEvents::handle(CTRL_CLOSE_EVENT));
    returned = true;
  });
  while (interrupts == before) Sleep(1);
  EXPECT_FALSE(returned);
  events.reset();
  close.join();
  EXPECT_TRUE(returned);
  std::signal(SIGINT, previous);
}

TEST(Utf8ConsoleOutput, PutsBackTheCodePageItFound) {
  // Run with its output in a file, the program may have no console: it makes one.
  const bool own = GetConsoleOutputCP() == 0 && AllocConsole();
  const UINT found = GetConsoleOutputCP();
  // The console run (under wineconsole) must have one.
  if (found == 0 && std::getenv("RECORDER_TEST_CONSOLE")) FAIL() << "no console in the console run";
  if (found == 0) GTEST_SKIP() << "no console";
  ASSERT_TRUE(SetConsoleOutputCP(850));
  {
    Utf8ConsoleOutput utf8;
    EXPECT_EQ(GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
  }
  EXPECT_EQ(GetConsoleOutputCP(), 850u);
  SetConsoleOutputCP(found);
  if (own) FreeConsole();
}

}  // namespace
}  // namespace rec
