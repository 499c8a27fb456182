#pragma once
// The whole service core on scripted platform doubles, for service-level tests.
//
//   RecorderFixture f;                 // cwd is a fresh TempFolder until f ends
//   SampleScene s = addSampleScene(f.desktop);
//   f.desktop.pointAt(s.button);
//   f.startDesktop();                  // desktopStartup: first capture, key and mouse hook
//   f.call("/setClick");
//   f.mouse.press();
//   ASSERT_TRUE(f.mouse.drain());
//   EXPECT_EQ(f.clicks().size(), 1u);
//
// call() sends requests straight to RouteTable::dispatch (routes registered by
// registerRoutes); serve() starts the real HttpService on an ephemeral loopback port
// for tests that go through sockets. app.waitEnd records the waits asked for and ends
// them at once.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "state/app_context.h"
#include "state/recorder_state.h"
#include "service/route_table.h"
#include "tests/support/capturing_console.h"
#include "tests/support/form_request.h"
#include "tests/support/scripted_desktop.h"
#include "tests/support/scripted_hooks.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_http.h"

namespace rec {

class RecorderFixture {
 public:
  RecorderFixture();
  ~RecorderFixture();
  RecorderFixture(const RecorderFixture&) = delete;
  RecorderFixture& operator=(const RecorderFixture&) = delete;

  TempFolder scratch{TempFolder::asWorkingDirectory};
  RecorderState state;
  ScriptedDesktop desktop;
  ScriptedPrompt prompt;
  CapturingConsole console;
  ScriptedMouseHook mouse;
  ScriptedKeyHook keys;
  ScriptedRuntime runtime;
  ScriptedBrowser browser;
  AppContext app;
  RouteTable routes;
  Platform platform;

  // desktopStartup(app, platform); lets its exception through.
  void startDesktop();

  HttpReply call(const std::string& path, const RequestFields& fields = {},
                 const std::string& method = "POST");
  // The reply's body parsed as JSON; fails the test (and returns null) if the status is
  // not 200 or the body is no JSON.
  Json callJson(const std::string& path, const RequestFields& fields = {});

  // Snapshots taken under the state's lock.
  std::vector<RecordPtr> clicks();
  std::vector<ElementChain> elements();
  Record current();
  ElementChain currentChain();
  Json mousePos();

  std::vector<std::chrono::milliseconds> sleeps() const;

  // From now on counts the desktop calls made while the state's lock is held, on any
  // thread (there must be none: the desktop may take its time). Takes the desktop's call
  // observer.
  void countCallsUnderLock();
  int callsUnderLock() const { return callsUnderLock_; }

  // The real service on the routes, started on first use and stopped with the fixture
  // (before the hooks). Its handlers run on the server's thread.
  test::TestServer& serve();

 private:
  std::unique_ptr<test::TestServer> server_;
  std::atomic<int> callsUnderLock_{0};
  mutable std::mutex sleepMutex_;
  std::vector<std::chrono::milliseconds> sleeps_;
};

}  // namespace rec
