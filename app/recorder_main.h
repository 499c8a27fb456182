#pragma once
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/console.h"
#include "platform/platform.h"

namespace rec {

// What a program's main() hands in: builds its platform's services and runs `serve` on
// them, returning its status.
using PlatformBuilder = std::function<int(const std::function<int(Platform&)>& serve)>;

// What each program says of its own platform: the help's paragraph on the desktop it
// needs, and the console lines its start-up begins with (none on most desktops).
struct ProgramNotes {
  std::string desktopNeeds;
  std::vector<std::string> startLines;
};

// The command line: --help or --version (the first of them wins); every other argument
// asks for nothing and is only named on the console.
struct CommandLine {
  enum class Action { Run, Help, Version };
  Action action = Action::Run;
  std::vector<std::string> ignored;
};
CommandLine readCommandLine(int argc, const char* const* argv);

std::string helpText(const std::string& desktopNeeds);
std::string versionText();
// The one console line that names the ignored arguments, quoted, with control
// characters and broken UTF-8 escaped.
std::string ignoredArgumentsLine(const std::vector<std::string>& ignored);

// The body of both programs' main(): --help and --version answer on `out` and return 0
// without building the platform; otherwise the recorder on the platform that `build`
// makes. A failure to build it ends with one "recorder: " line on `err` and status 1.
int recorderMain(int argc, const char* const* argv, const ProgramNotes& notes, const PlatformBuilder& build,
                 std::ostream& out, std::ostream& err, Console& console) noexcept;
// The same on standard output and error.
int recorderMain(int argc, const char* const* argv, const ProgramNotes& notes, const PlatformBuilder& build) noexcept;

}  // namespace rec
