// The shared main body's arguments: --help and --version answer without building the
// platform; anything else is named once on the console and the recorder starts.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/recorder_main.h"
#include "tests/support/capturing_console.h"

namespace rec {
namespace {

struct Outcome {
  int status = -1;
  bool built = false;
  std::string out, err;
  std::vector<std::string> lines;
};

Outcome runMain(std::vector<std::string> arguments, const ProgramNotes& notes, bool buildFails = false) {
  arguments.insert(arguments.begin(), "recorder");
  std::vector<const char*> argv;
  for (const auto& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  Outcome o;
  std::ostringstream out, err;
  CapturingConsole console;
  o.status = recorderMain(static_cast<int>(arguments.size()), argv.data(), notes,
                          [&](const auto&) {
                            o.built = true;
                            if (buildFails) throw std::runtime_error("no display");
                            return 7;  // what serving returned
                          },
                          out, err, console);
  o.out = out.str();
  o.err = err.str();
  o.lines = console.lines();
  return o;
}

TEST(CommandLine, HelpAndVersionAnswerAndEverythingElseIsNamed) {
  const ProgramNotes notes{"It needs the test desktop.\n", {}};
  const std::string help = helpText(notes.desktopNeeds);
  const std::string version = versionText();
  const std::string none = "<built>";  // the recorder started instead of answering
  struct Case {
    std::vector<std::string> arguments;
    std::string out;   // or `none`
    std::string line;  // the console line naming the ignored arguments, "" for none
  };
  const Case cases[] = {
      {{}, none, ""},
      {{"--help"}, help, ""},
      {{"--version"}, version, ""},
      {{"--help", "--version"}, help, ""},
      {{"--version", "--help", "extra"}, version, ""},
      {{"stray", "--help"}, help, ""},
      {{"-h"}, help, ""},
      {{"stray", "-h", "--version"}, help, ""},
      {{"--HELP", "-H", "-v", "help"}, none, R"(the recorder takes no arguments; ignored: "--HELP" "-H" "-v" "help")"},
      {{""}, none, R"(the recorder takes no arguments; ignored: "")"},
      {{"a\tb\n", "say \"x\\y\"", "\xff!", "h\xc3\xa9"},
       none,
       "the recorder takes no arguments; ignored: \"a\\x09b\\x0A\" \"say \\\"x\\\\y\\\"\" \"\xef\xbf\xbd!\" "
       "\"h\xc3\xa9\""},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const auto& a : c.arguments) name += "[" + a + "]";
    const Outcome o = runMain(c.arguments, notes);
    if (c.out == none) {
      EXPECT_TRUE(o.built) << name;
      EXPECT_EQ(o.status, 7) << name;
      EXPECT_EQ(o.out, "") << name;
      EXPECT_EQ(o.lines, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line}) << name;
    } else {
      EXPECT_FALSE(o.built) << name;
      EXPECT_EQ(o.status, 0) << name;
      EXPECT_EQ(o.out, c.out) << name;
      EXPECT_TRUE(o.lines.empty()) << name;
    }
    EXPECT_EQ(o.err, "") << name;
  }
}

TEST(CommandLine, HelpNamesWhatARunNeeds) {
  const std::string help = helpText("It needs DISPLAY.\n");
  for (const char* word : {"record.ini", "[RECORDER]", "port", "5002", "allowed_origin", "http://127.0.0.1:PORT/",
                           "web/main.html", "It needs DISPLAY.", "--help", "--version"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
  EXPECT_TRUE(std::regex_match(versionText(), std::regex(R"(recorder \d+\.\d+\.\d+\n)"))) << versionText();
}

TEST(CommandLine, StartLinesComeAfterTheIgnoredArgumentsAndOnlyWhenRunning) {
  const ProgramNotes notes{"", {"first note", "second note"}};
  Outcome o = runMain({"x"}, notes);
  EXPECT_EQ(o.lines, (std::vector<std::string>{R"(the recorder takes no arguments; ignored: "x")", "first note",
                                               "second note"}));
  o = runMain({"--version"}, notes);
  EXPECT_TRUE(o.lines.empty());
  // A platform that cannot be built ends with one line and status 1, the notes already said.
  o = runMain({}, notes, true);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "recorder: no display\n");
  EXPECT_EQ(o.lines, (std::vector<std::string>{"first note", "second note"}));
}

}  // namespace
}  // namespace rec
