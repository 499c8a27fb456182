// record.ini: whatever parses is written, and the written text parses to the same
// sections and keys and is written again unchanged, with either line end.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/ini_file.h"

namespace {

bool sameContent(const rec::IniFile& a, const rec::IniFile& b) {
  const auto& x = a.sections();
  const auto& y = b.sections();
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i].name != y[i].name || x[i].keys != y[i].keys) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  rec::IniFile ini;
  try {
    ini = rec::IniFile::parse(text);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  for (std::string_view lineEnd : {std::string_view("\n"), std::string_view("\r\n")}) {
    const std::string written = ini.write(lineEnd);
    const rec::IniFile again = rec::IniFile::parse(written);  // must not throw
    if (!sameContent(ini, again)) std::abort();
    if (again.write(lineEnd) != written) std::abort();
  }
  // What a lookup finds agrees with the stored keys (names are stored lower case).
  for (const auto& section : ini.sections()) {
    if (!ini.hasSection(section.name)) std::abort();
    for (const auto& [key, value] : section.keys) {
      const auto found = ini.get(section.name, key);
      if (!found || *found != value) std::abort();
    }
  }
  return 0;
}
