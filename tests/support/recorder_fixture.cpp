#include "tests/support/recorder_fixture.h"

#include <gtest/gtest.h>

#include "app/desktop_startup.h"
#include "app/routes.h"

namespace rec {

RecorderFixture::RecorderFixture()
    : app{state, desktop, prompt, console,
          [this](std::chrono::milliseconds wait) {
            std::lock_guard<std::mutex> guard(sleepMutex_);
            sleeps_.push_back(wait);
            return std::chrono::steady_clock::now();
          }},
      platform{runtime, desktop, mouse, keys, prompt, browser, scratch.path().string() + "/"} {
  prompt.setModalLoop(&mouse);
  registerRoutes(routes, app);
}

RecorderFixture::~RecorderFixture() {
  server_.reset();
  // An open prompt would keep the mouse hook's thread from ending.
  prompt.autoAnswer(std::nullopt);
  while (prompt.cancel()) {
  }
  mouse.stop();
  keys.stop();
}

void RecorderFixture::startDesktop() { desktopStartup(app, platform); }

HttpReply RecorderFixture::call(const std::string& path, const RequestFields& fields,
                                const std::string& method) {
  HttpReply reply = RouteTable::finishReply(routes.dispatch(formRequest(path, fields, method)));
  reply.joinPieces();
  return reply;
}

Json RecorderFixture::callJson(const std::string& path, const RequestFields& fields) {
  HttpReply reply = call(path, fields);
  EXPECT_EQ(reply.status, 200) << path << ": " << reply.body;
  Json parsed = Json::parse(reply.body, nullptr, false);
  EXPECT_FALSE(parsed.is_discarded()) << path << " replied no JSON: " << reply.body;
  return parsed.is_discarded() ? Json() : parsed;
}

std::vector<RecordPtr> RecorderFixture::clicks() {
  StateGuard guard(state.lock);
  return state.clicks;
}

std::vector<ElementChain> RecorderFixture::elements() {
  StateGuard guard(state.lock);
  return state.elements;
}

Record RecorderFixture::current() {
  StateGuard guard(state.lock);
  return state.status_;
}

ElementChain RecorderFixture::currentChain() {
  StateGuard guard(state.lock);
  return state.element_control;
}

Json RecorderFixture::mousePos() {
  StateGuard guard(state.lock);
  return state.mouse_pos;
}

std::vector<std::chrono::milliseconds> RecorderFixture::sleeps() const {
  std::lock_guard<std::mutex> guard(sleepMutex_);
  return sleeps_;
}

void RecorderFixture::countCallsUnderLock() {
  callsUnderLock_ = 0;
  desktop.setCallObserver([this](DesktopOp, const std::string&) {
    if (state.lock.try_lock()) {
      state.lock.unlock();
    } else {
      ++callsUnderLock_;
    }
  });
}

test::TestServer& RecorderFixture::serve() {
  if (!server_) server_ = std::make_unique<test::TestServer>(routes, state.allowed_origin);
  return *server_;
}

}  // namespace rec
