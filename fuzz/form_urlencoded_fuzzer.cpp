// URL-encoded bodies: never a crash, and the fields, encoded again, parse the same.
#include <cstdint>
#include <string>

#include "form_fuzz.h"

namespace {

std::string encode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  // The media type may carry a charset and any capitals.
  for (const char* type : {"application/x-www-form-urlencoded",
                           "Application/X-WWW-Form-Urlencoded; charset=UTF-8"}) {
    fuzz::Fields fields;
    if (!fuzz::parse(fuzz::formRequest(type, body), fields)) continue;
    fuzz::checkLookup(fields);

    std::string again;
    for (const auto& [name, value] : fields) {
      if (!again.empty()) again += '&';
      again += encode(name) + '=' + encode(value);
    }
    fuzz::Fields reparsed;
    fuzz::check(fuzz::parse(fuzz::formRequest(type, again), reparsed));
    fuzz::check(reparsed == fields);
  }
  return 0;
}
