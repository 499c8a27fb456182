#include "base/ini_file.h"

#include "base/ascii_case.h"

#include <stdexcept>

namespace rec {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

[[noreturn]] void invalid(std::size_t lineNumber, const char* what) {
  throw std::invalid_argument("line " + std::to_string(lineNumber) + ": " + what);
}

}  // namespace

IniFile IniFile::parse(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  IniFile ini;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      if (line.size() < 3 || line.back() != ']') invalid(lineNumber, "malformed section header");
      std::string name(line.substr(1, line.size() - 2));
      if (ini.hasSection(name)) invalid(lineNumber, "duplicate section");
      ini.sections_.push_back(Section{std::move(name), {}});
      continue;
    }
    const std::size_t sep = line.find_first_of("=:");
    if (sep == std::string_view::npos) invalid(lineNumber, "neither a section nor a key");
    const std::string_view key = trim(line.substr(0, sep));
    if (key.empty()) invalid(lineNumber, "key without a name");
    if (ini.sections_.empty()) invalid(lineNumber, "key before any section");
    Section& section = ini.sections_.back();
    std::string lowerKey = lowerAscii(key);
    for (const auto& kv : section.keys) {
      if (kv.first == lowerKey) invalid(lineNumber, "duplicate key");
    }
    section.keys.emplace_back(std::move(lowerKey), std::string(trim(line.substr(sep + 1))));
  }
  return ini;
}

bool IniFile::hasSection(std::string_view name) const {
  for (const auto& s : sections_) {
    if (s.name == name) return true;
  }
  return false;
}

std::optional<std::string> IniFile::get(std::string_view section, std::string_view key) const {
  const std::string lowerKey = lowerAscii(key);
  for (const auto& s : sections_) {
    if (s.name != section) continue;
    for (const auto& kv : s.keys) {
      if (kv.first == lowerKey) return kv.second;
    }
  }
  return std::nullopt;
}

void IniFile::addSection(std::string name) {
  if (!hasSection(name)) sections_.push_back(Section{std::move(name), {}});
}

void IniFile::set(std::string_view section, std::string_view key, std::string value) {
  addSection(std::string(section));
  std::string lowerKey = lowerAscii(key);
  for (auto& s : sections_) {
    if (s.name != section) continue;
    for (auto& kv : s.keys) {
      if (kv.first == lowerKey) {
        kv.second = std::move(value);
        return;
      }
    }
    s.keys.emplace_back(std::move(lowerKey), std::move(value));
    return;
  }
}

std::string IniFile::write(std::string_view lineEnd) const {
  std::string out;
  for (const auto& s : sections_) {
    out.append("[").append(s.name).append("]").append(lineEnd);
    for (const auto& [key, value] : s.keys) {
      out.append(key).append(" = ").append(value).append(lineEnd);
    }
    out.append(lineEnd);
  }
  return out;
}

}  // namespace rec
