#pragma once
// Shared by the two form-body fuzzers.
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/http_types.h"
#include "tests/support/form_request.h"

namespace fuzz {

using Fields = std::vector<std::pair<std::string, std::string>>;

inline rec::HttpRequest formRequest(std::string contentType, std::string body) {
  return rec::bodyRequest(std::move(contentType), std::move(body), "/changeText");
}

// The fields, or nothing for a body the parser refuses; any other exception is a fault.
inline bool parse(const rec::HttpRequest& request, Fields& out) {
  try {
    out = rec::parseFormFields(request).all();
    return true;
  } catch (const std::invalid_argument&) {
    return false;
  }
}

inline void check(bool ok) {
  if (!ok) std::abort();
}

// What a handler sees agrees with the field list: the first value of a name counts.
inline void checkLookup(const Fields& fields) {
  const rec::FormFields form(fields);
  for (const auto& [name, value] : fields) {
    const auto got = form.get(name);
    check(got.has_value());
    for (const auto& [n, v] : fields) {
      if (n == name) {
        check(*got == v);
        break;
      }
    }
  }
}

}  // namespace fuzz
