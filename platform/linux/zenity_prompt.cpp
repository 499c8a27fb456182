#include "platform/linux/zenity_prompt.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/nested_dispatch.h"

extern char** environ;

namespace rec {
namespace {

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

}  // namespace

std::optional<ChildResult> runChild(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::nullopt;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  SpawnActions spawn;
  posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&spawn.actions, out[1], 1);
  posix_spawn_file_actions_addopen(&spawn.actions, 2, "/dev/null", O_WRONLY, 0);
  // The service's sockets and the hooks' pipes are not the child's business.
  posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &spawn.actions, nullptr, args.data(), environ);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return std::nullopt;
  }
  ChildResult result;
  // On a hook's thread the hook's events keep flowing while the child runs.
  NestedDispatch* nested = currentNestedDispatch();
  bool stopped = false;
  char buffer[4096];
  for (;;) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
    if (nested && !stopped) {
      fds[1].fd = nested->readyFd;
      fds[2].fd = nested->stopFd;
    }
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[2].revents) {
      stopped = true;  // the hook is stopping: end the dialog rather than wait for the user
      kill(pid, SIGTERM);
      break;
    }
    if (fds[1].revents && !stopped) nested->dispatch();
    if (!fds[0].revents) continue;
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n > 0) {
      result.output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(out[0]);
  int status = 0;
  if (stopped) {
    // A second to go after SIGTERM, then it is killed.
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid, &status, WNOHANG) != 0) return std::nullopt;
      usleep(10000);
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::nullopt;
  }
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status)) return std::nullopt;
  result.status = WEXITSTATUS(status);
  return result;
}

std::optional<std::string> ZenityPrompt::ask(const std::string& prompt, const std::string& caption) {
  try {
    auto result = runChild({"zenity", "--entry", "--title=" + caption, "--text=" + prompt});
    // 1 is the cancel button or the window closed; anything else is a dialog that failed.
    if (!result || result->status != 0) return std::nullopt;
    std::string text = std::move(result->output);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace rec
