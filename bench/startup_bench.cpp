// Start to listening: from starting the program to the first accepted connection, for the
// whole start-up (settings, routes, desktop start-up with a first capture that finds
// nothing under the pointer, record.ini, the browser call, binding) on a platform whose
// calls cost nothing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "bench/bench_stats.h"
#include "platform/platform.h"
#include "base/console.h"
#include "app/startup.h"
#include "tests/support/null_platform.h"
#include "tests/support/temp_folder.h"

namespace rec::bench {
namespace {

[[noreturn]] void recorderChild(const std::string& dir) {
  if (chdir(dir.c_str()) != 0) _exit(3);
  const int null = ::open("/dev/null", O_WRONLY);
  dup2(null, 1);
  dup2(null, 2);
  NullRuntime runtime;
  NullDesktop desktop;
  IdleMouseHook mouse;
  IdleKeyHook keys;
  CancellingPrompt prompt;
  NullBrowser browser;
  Platform platform{runtime, desktop, mouse, keys, prompt, browser, dir + "/"};
  std::ostringstream err;
  _exit(runRecorder(platform, stdoutConsole(), err));
}

std::uint16_t freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("no free port");
  ::close(fd);
  return ntohs(a.sin_port);
}

bool accepts(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// Seconds from fork to a connection the recorder accepts.
double startOnce(const std::string& dir) {
  const std::uint16_t port = freePort();
  std::ofstream(dir + "/record.ini") << "[RECORDER]\nport = " << port << "\n";
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // A fresh program image, so that loading it counts as it does for the recorder.
    execl("/proc/self/exe", "startup_bench", "--child", dir.c_str(), static_cast<char*>(nullptr));
    _exit(4);
  }
  bool up = false;
  while (!up && secondsSince(start) < 10) {
    up = accepts(port);
    int status;
    if (!up && waitpid(child, &status, WNOHANG) == child) throw std::runtime_error("the recorder ended at start-up");
  }
  const double seconds = secondsSince(start);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  if (!up) throw std::runtime_error("the recorder did not listen within 10 s");
  return seconds;
}

}  // namespace
}  // namespace rec::bench

int main(int argc, char** argv) {
  using namespace rec::bench;
  if (argc == 3 && std::string(argv[1]) == "--child") recorderChild(argv[2]);
  const int runs = argc > 1 ? std::atoi(argv[1]) : 21;
  try {
    const rec::TempFolder folder;
    const std::string dir = folder.path().string();
    std::vector<double> samples;
    startOnce(dir);  // warm-up
    for (int i = 0; i < runs; ++i) samples.push_back(startOnce(dir));
    Report report;
    report.add("start_to_listening_ms", spreadOf(samples), 1e3);
    report.print();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "startup_bench: %s\n", e.what());
    return 1;
  }
}
