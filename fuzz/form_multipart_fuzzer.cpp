// Multipart bodies. The first line of the input is the Content-Type, the rest the body:
// never a crash or an unexpected exception, and the fields, written again as a well-formed
// multipart body, parse the same.
#include <cstdint>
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

  std::string boundary = "b0undary";
  for (bool clash = true; clash;) {
    clash = false;
    for (const auto& [name, value] : fields) {
      if (!plainName(name)) return 0;  // no way to write it back that every parser shares
      if (value.find(boundary) != std::string::npos || name.find(boundary) != std::string::npos) {
        boundary += 'x';
        clash = true;
      }
    }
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
