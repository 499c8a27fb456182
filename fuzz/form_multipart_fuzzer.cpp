// Multipart bodies. The first line of the input is the Content-Type, the rest the body:
// never a crash or an unexpected exception, and the fields, written again as a well-formed
// multipart body, parse the same.
#include <cstdint>
#include <cstdio>
#include <string>

#include "form_fuzz.h"

namespace {

bool plainName(const std::string& name) {
  return name.find_first_of("\"\\\r\n") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t eol = input.find('\n');
  if (eol == std::string::npos) return 0;
  fuzz::Fields fields;
  const auto request = fuzz::formRequest(input.substr(0, eol), input.substr(eol + 1));
  if (!fuzz::parse(request, fields)) return 0;
  fuzz::checkLookup(fields);
  if (fields.empty()) return 0;

  for (const auto& [name, value] : fields) {
    if (!plainName(name)) return 0;  // no way to write it back that every parser shares
  }
  // A boundary of one fixed length that no name or value holds: each position of the
  // fields starts at most one text of that length, so counting up finds one quickly and
  // the boundary never outgrows what the parser takes (growing it did, and the parser
  // rightly refused the harness's own body).
  const auto clashes = [&](const std::string& boundary) {
    for (const auto& [name, value] : fields) {
      if (value.find(boundary) != std::string::npos || name.find(boundary) != std::string::npos) return true;
    }
    return false;
  };
  std::string boundary;
  for (unsigned long long n = 0;; ++n) {
    char text[32];
    std::snprintf(text, sizeof text, "b0undary%016llx", n);
    boundary = text;
    if (!clashes(boundary)) break;
  }
  std::string body;
  for (const auto& [name, value] : fields) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
            value + "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  fuzz::Fields reparsed;
  fuzz::check(fuzz::parse(fuzz::formRequest("multipart/form-data; boundary=" + boundary, body),
                          reparsed));
  fuzz::check(reparsed == fields);
  return 0;
}
