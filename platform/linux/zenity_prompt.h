#pragma once
#include <string>
#include <vector>

#include "platform/text_prompt.h"

namespace rec {

// zenity's entry dialog, started without a shell; its answer comes on its standard output.
class ZenityPrompt final : public TextPrompt {
 public:
  std::optional<std::string> ask(const std::string& prompt, const std::string& caption) override;
};

// Runs `argv` (found on PATH) with standard input and error on /dev/null and returns its
// exit status and standard output; nullopt when it cannot be started or does not exit
// normally. No other descriptor of ours reaches the child.
struct ChildResult {
  int status = 0;
  std::string output;
};
[[nodiscard]] std::optional<ChildResult> runChild(const std::vector<std::string>& argv);

}  // namespace rec
