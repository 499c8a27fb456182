#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "state/app_context.h"

namespace rec {

// The kinds of command string; the numbers index the command tables.
enum CommandKind : std::size_t { kWindowScope, kClick, kSetValue, kGetValue, kSelectItem, kKinds };

// A selector text, and what stands for it inside the JSON string of a command string.
struct Selector {
  std::string_view text, content;
};

// Where the walk over the recording puts the commands, in the order of making, each with
// the Id made for it: begin(top window scope's selector, number of entries), then
// command(kind, selector, value, id) for each, then end(top window scope's Id, the
// block's Id, the number of GetValue commands).
class CommandSink {
 public:
  virtual ~CommandSink() = default;
  virtual void begin(Selector scope, std::size_t entries) = 0;
  virtual void command(std::size_t kind, Selector selector, std::string_view value, std::string id) = 0;
  virtual void end(std::string scopeId, std::string blockId, int getValues) = 0;
};

// Walks the entries, writes each element's selector text to the console, and hands the
// commands to the sink. Throws std::runtime_error (empty recording, null text, missing
// field, unknown action); the console lines up to the failure stay written.
void walkRecording(const std::vector<RecordPtr>& entries, Console& console, CommandSink& sink);

// The value trees of the document's parts, in their key order.
Json moduleTree(Json command, Json id, bool windowScope);  // a window scope has no extra_data
Json blockTree(Json children, Json id);
Json variableTree(Json name);
Json documentTree(Json scope, Json block, Json vars);
// "app_connected" for 0, else "text<n>".
std::string variableName(int n);
// The command string of a kind from its quote-escaped selector and its raw value.
std::string commandString(std::size_t kind, std::string_view selector, std::string_view value);

}  // namespace rec
