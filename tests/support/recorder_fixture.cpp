#include "tests/support/recorder_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <system_error>

#include "app/desktop_startup.h"
#include "app/routes.h"

namespace rec {
namespace {

std::string formEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace

ScratchDir::ScratchDir() {
  namespace fs = std::filesystem;
  previous_ = fs::current_path().string();
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    fs::path candidate =
        fs::temp_directory_path() / ("recorder-test-" + std::to_string(random()) + std::to_string(attempt));
    if (fs::create_directory(candidate)) {
      path_ = candidate.string();
      break;
    }
  }
  fs::current_path(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

HttpRequest formRequest(const std::string& path, const RequestFields& fields, const std::string& method) {
  HttpRequest request;
  request.method = method;
  request.target = path;
  request.path = path;
  request.headers.emplace_back("content-type", "application/x-www-form-urlencoded");
  for (const auto& [name, value] : fields) {
    if (!value) continue;
    if (!request.body.empty()) request.body.push_back('&');
    request.body += formEncode(name) + "=" + formEncode(*value);
  }
  return request;
}

RecorderFixture::RecorderFixture()
    : app{state, desktop, prompt, console,
          [this](std::chrono::milliseconds wait) {
            std::lock_guard<std::mutex> guard(sleepMutex_);
            sleeps_.push_back(wait);
          }},
      platform{runtime, desktop, mouse, keys, prompt, browser, scratch.path() + "/"} {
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
  return routes.dispatch(formRequest(path, fields, method));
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

}  // namespace rec

namespace rec {

test::TestServer& RecorderFixture::serve() {
  if (!server_) server_ = std::make_unique<test::TestServer>(routes, state.allowed_origin);
  return *server_;
}

}  // namespace rec
