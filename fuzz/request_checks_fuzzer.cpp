// The request checks on arbitrary request lines and header fields. The first byte picks
// the port and HTTP version, the first line is the target, every further line is one
// "name: value" field. A request is served only with a loopback Host of our port (or
// none in HTTP/1.0) and, when it has an Origin, one of ours or the designer's; a
// decoded path is never longer than its target; header text never holds CR or LF.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "service/request_checks.h"

namespace {

constexpr const char* kDesigner = "http://designer.example:8080";

void check(bool ok) {
  if (!ok) std::abort();
}

bool isOneOf(const std::string& text, const std::array<std::string, 3>& names) {
  for (const auto& n : names) {
    if (rec::equalsNoCase(text, n)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint16_t ports[] = {5002, 80, 65535, 1};
  const std::uint16_t port = ports[data[0] & 3];
  const unsigned version = (data[0] & 4) ? 10 : 11;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::size_t lineEnd = input.find('\n');
  const std::string_view target = input.substr(0, lineEnd);
  rec::HeaderFields headers;
  for (std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);
       !rest.empty();) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name;
    rec::lowerCaseInto(name, line.substr(0, colon));
    std::string_view value = line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    headers.emplace_back(std::move(name), std::string(value));
  }

  const std::string_view path = rec::targetPath(target);
  check(path.empty() || path == "/" || (path.data() >= target.data() && path.data() + path.size() <= target.data() + target.size()));
  std::string decoded;
  rec::percentDecodePath(path, decoded);
  check(decoded.size() <= path.size());

  const rec::TrustedSites sites(port, kDesigner);
  if (rec::requestRefusal(sites, headers, version) == nullptr) {
    const std::string* host = rec::findHeader(headers, "host");
    check(host != nullptr || version < 11);
    if (host && !isOneOf(*host, sites.hosts)) {
      check(port == 80 && (rec::equalsNoCase(*host, "127.0.0.1") || rec::equalsNoCase(*host, "localhost") ||
                           rec::equalsNoCase(*host, "[::1]")));
    }
    if (const std::string* origin = rec::findHeader(headers, "origin")) {
      check(*origin == kDesigner || isOneOf(*origin, sites.origins));
    }
  }

  std::string text;
  rec::appendHeaderText(text, input);
  check(text.find_first_of("\r\n") == std::string::npos);
  check(text.size() <= input.size());
  return 0;
}
