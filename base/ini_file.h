#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rec {

// INI text with the recorder's rules: section names match exactly, key names without
// regard to case (stored lower case), "=" or ":" between key and value, blanks around
// values dropped, ';' and '#' comment lines dropped. A duplicate section or key, or a
// line that is neither, is invalid.
class IniFile {
 public:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
  };

  // Throws std::invalid_argument (with line number) for invalid INI text.
  static IniFile parse(std::string_view text);

  bool hasSection(std::string_view name) const;
  std::optional<std::string> get(std::string_view section, std::string_view key) const;
  void addSection(std::string name);
  void set(std::string_view section, std::string_view key, std::string value);
  // "[name]" lines, "key = value" lines, an empty line after each section.
  std::string write(std::string_view lineEnd) const;

  const std::vector<Section>& sections() const { return sections_; }

 private:
  std::vector<Section> sections_;
};

}  // namespace rec
