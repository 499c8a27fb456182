#include "tests/botgen/bot_tree_reference.h"

#include <string>
#include <utility>

#include "botgen/bot_walk.h"
#include "botgen/command_strings.h"

namespace rec::test {
namespace {

class TreeSink final : public CommandSink {
 public:
  Json document;

  void begin(Selector scopeSelector, std::size_t count) override {
    scope_ = windowScopeCommand(scopeSelector.text);
    children_.get_ref<Json::array_t&>().reserve(count + 8);
  }
  void command(std::size_t kind, Selector selector, std::string_view value, std::string id) override {
    children_.push_back(moduleTree(commandString(kind, selector.text, value), std::move(id), kind == kWindowScope));
  }
  void end(std::string scopeId, std::string blockId, int getValues) override {
    Json vars = Json::array();
    for (int n = 0; n <= getValues; ++n) vars.push_back(variableTree(variableName(n)));
    document = documentTree(moduleTree(std::move(scope_), std::move(scopeId), true),
                            blockTree(std::move(children_), std::move(blockId)), std::move(vars));
  }

 private:
  std::string scope_;  // the top window scope's command string
  Json children_ = Json::array();
};

}  // namespace

Json referenceBotProject(const std::vector<RecordPtr>& entries, Console& console) {
  TreeSink sink;
  walkRecording(entries, console, sink);
  return std::move(sink.document);
}

}  // namespace rec::test
