#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/text_prompt.h"

namespace rec {

inline constexpr int promptEditId = 100;
inline constexpr int promptTextId = 101;

// The dialog template, built in memory: the prompt text, an edit box, OK and Cancel.
[[nodiscard]] std::vector<unsigned short> promptDialogTemplate(const std::string& prompt,
                                                               const std::string& caption);

// A modal, topmost dialog on the calling thread; its modal loop keeps dispatching the
// thread's other messages.
class WindowsTextPrompt : public TextPrompt {
 public:
  std::optional<std::string> ask(const std::string& prompt, const std::string& caption) override;
};

}  // namespace rec
