#include "app/recorder_main.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string_view>

#include "app/startup.h"
#include "base/utf8.h"

namespace rec {

CommandLine readCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    const std::string_view argument = argv[i];
    if (line.action == CommandLine::Action::Run && (argument == "--help" || argument == "-h")) {
      line.action = CommandLine::Action::Help;
    } else if (line.action == CommandLine::Action::Run && argument == "--version") {
      line.action = CommandLine::Action::Version;
    } else {
      line.ignored.emplace_back(argument);
    }
  }
  return line;
}

std::string versionText() { return std::string("recorder ") + RECORDER_VERSION + "\n"; }

std::string helpText(const std::string& desktopNeeds) {
  std::string text =
      "Usage: recorder [-h | --help | --version]\n"
      "\n"
      "Records what you click in other applications and turns the recording into a\n"
      "project document for the RPA designer. The recorder page is served on this machine\n"
      "only, at http://127.0.0.1:PORT/, which the console names at start before the\n"
      "default browser is sent there.\n"
      "\n"
      "The working directory holds record.ini: section [RECORDER], key port (the PORT\n"
      "above), and optionally allowed_origin (the origin of the designer's page). A\n"
      "working directory without the section gets it written with port = 5002. The\n"
      "image of the element captured last goes there as a.png. The address / serves\n"
      "web/main.html of the working directory; the page's other files come from web/\n"
      "beside the program, or else from ../share/" RECORDER_SHARE_NAME "/web/ beside it.\n"
      "\n";
  text += desktopNeeds;
  if (!text.empty() && text.back() != '\n') text += '\n';
  text +=
      "\n"
      "The recording is kept in recording.journal in the working directory as it\n"
      "grows, and comes back when the recorder is started there again; to start\n"
      "afresh, remove that file while the recorder is not running (or clear the list\n"
      "in the page). The recorder runs until it is stopped (Ctrl+C).\n"
      "\n"
      "Options (any other argument is ignored):\n"
      "  -h, --help  show this text and exit\n"
      "  --version   show the version and exit\n";
  return text;
}

std::string ignoredArgumentsLine(const std::vector<std::string>& ignored) {
  std::string line = "the recorder takes no arguments; ignored:";
  for (const auto& argument : ignored) {
    line += " \"";
    for (const char c : sanitizeUtf8(argument)) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        line += escaped;
      } else {
        if (c == '"' || c == '\\') line += '\\';
        line += c;
      }
    }
    line += '"';
  }
  return line;
}

int recorderMain(int argc, const char* const* argv, const ProgramNotes& notes, const PlatformBuilder& build,
                 std::ostream& out, std::ostream& err, Console& console) noexcept {
  try {
    const CommandLine line = readCommandLine(argc, argv);
    switch (line.action) {
      case CommandLine::Action::Help:
        out << helpText(notes.desktopNeeds) << std::flush;
        return out ? 0 : 1;
      case CommandLine::Action::Version:
        out << versionText() << std::flush;
        return out ? 0 : 1;
      case CommandLine::Action::Run:
        break;
    }
    if (!line.ignored.empty()) console.line(ignoredArgumentsLine(line.ignored));
    for (const auto& note : notes.startLines) console.line(note);
    return build([&](Platform& platform) { return runRecorder(platform, console, err); });
  } catch (const std::exception& error) {
    err << "recorder: " << error.what() << std::endl;
  } catch (...) {
    err << "recorder: the recorder failed to start" << std::endl;
  }
  return 1;
}

int recorderMain(int argc, const char* const* argv, const ProgramNotes& notes, const PlatformBuilder& build) noexcept {
  return recorderMain(argc, argv, notes, build, std::cout, std::cerr, stdoutConsole());
}

}  // namespace rec
