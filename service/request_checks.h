#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii_case.h"

namespace rec {

// Header fields as the service keeps them: names in lower case, values as sent.
using HeaderFields = std::vector<std::pair<std::string, std::string>>;

// Who may reach the service: the loopback names a browser may use for it, with its
// port, and the configured origin (the designer's), which passes the cross-site check.
struct TrustedSites {
  TrustedSites() = default;
  TrustedSites(std::uint16_t port, std::string allowedOrigin);

  std::uint16_t port = 0;
  std::string allowedOrigin;
  std::array<std::string, 3> hosts;    // "127.0.0.1:5002", "localhost:5002", "[::1]:5002"
  std::array<std::string, 3> origins;  // the same behind "http://"
};

// The checks a request passes before any handler runs. They read the request line and
// header fields only, never a body, so they can run as soon as the header is complete.
//
// nullptr when the request may be served; else the reason for its 403: a Host that is
// not a loopback name with our port (DNS rebinding), a missing Host in HTTP/1.1, or a
// request a browser marks as coming from another site (Origin, Sec-Fetch-Site).
[[nodiscard]] const char* requestRefusal(const TrustedSites& sites, const HeaderFields& headers,
                                         unsigned version);

// The first field of that lower-case name, or nullptr.
[[nodiscard]] const std::string* findHeader(const HeaderFields& headers, std::string_view lowerName);

// Origin-form path of a request target (absolute-form is tolerated), without the query
// or fragment.
[[nodiscard]] std::string_view targetPath(std::string_view target);

// Paths decode %XX only; '+' is a plus here, unlike in form data. A '%' without two hex
// digits stays as it is.
void percentDecodePath(std::string_view path, std::string& out);

// Appends a reply header name or value. Header texts come from our handlers, but a CR
// or LF in one must never split the reply, so both are left out.
void appendHeaderText(std::string& out, std::string_view text);

[[nodiscard]] const char* reasonPhrase(int status);

}  // namespace rec
