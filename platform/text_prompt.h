#pragma once
#include <optional>
#include <string>

namespace rec {

// Modal text input shown on the calling thread.
class TextPrompt {
 public:
  virtual ~TextPrompt() = default;
  // The text entered, or nullopt when the user cancelled (or no dialog could be shown).
  virtual std::optional<std::string> ask(const std::string& prompt, const std::string& caption) = 0;
};

}  // namespace rec
