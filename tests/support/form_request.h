#pragma once
// Requests as the HTTP server hands them to the routes, for tests that call the route
// table (or a parser) without a socket. Header-only: the fuzzers use it too.
//
//   formRequest("/changeText", {{"position", "0"}, {"newText", std::nullopt}})
//   bodyRequest("multipart/form-data; boundary=b", body)
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/http_types.h"

namespace rec {

// Form fields of a request; a field given as nullopt is left out (the route reads it as
// absent).
using RequestFields = std::vector<std::pair<std::string, std::optional<std::string>>>;

// `target` as sent; the path is the target without its query (no percent-decoding).
inline HttpRequest requestTo(std::string method, std::string target) {
  HttpRequest request;
  request.method = std::move(method);
  request.path = target.substr(0, target.find('?'));
  request.target = std::move(target);
  return request;
}

// A POST of `body` as it is, with that Content-Type ("" sends none).
inline HttpRequest bodyRequest(std::string contentType, std::string body, std::string target = "/x") {
  HttpRequest request = requestTo("POST", std::move(target));
  if (!contentType.empty()) request.headers.emplace_back("content-type", std::move(contentType));
  request.body = std::move(body);
  return request;
}

// Percent-encodes everything but the unreserved characters, as a browser's form does.
inline std::string formEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// An application/x-www-form-urlencoded request to `path`.
inline HttpRequest formRequest(const std::string& path, const RequestFields& fields = {},
                               const std::string& method = "POST") {
  HttpRequest request = requestTo(method, path);
  request.headers.emplace_back("content-type", "application/x-www-form-urlencoded");
  for (const auto& [name, value] : fields) {
    if (!value) continue;
    if (!request.body.empty()) request.body.push_back('&');
    request.body += formEncode(name) + "=" + formEncode(*value);
  }
  return request;
}

}  // namespace rec
