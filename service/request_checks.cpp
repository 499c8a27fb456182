#include "service/request_checks.h"

#include "base/http_types.h"

namespace rec {

TrustedSites::TrustedSites(std::uint16_t p, std::string allowed) : port(p), allowedOrigin(std::move(allowed)) {
  const std::string text = std::to_string(port);
  hosts = {"127.0.0.1:" + text, "localhost:" + text, "[::1]:" + text};
  for (std::size_t i = 0; i < hosts.size(); ++i) origins[i] = "http://" + hosts[i];
}

const std::string* findHeader(const HeaderFields& headers, std::string_view lowerName) {
  for (const auto& [name, value] : headers) {
    if (name == lowerName) return &value;
  }
  return nullptr;
}

const char* requestRefusal(const TrustedSites& sites, const HeaderFields& headers, unsigned version) {
  if (const std::string* host = findHeader(headers, "host")) {
    bool known = false;
    for (const auto& h : sites.hosts) known = known || equalsNoCase(*host, h);
    if (!known && sites.port == 80) {
      // The default port may be left out of Host.
      for (const auto& h : sites.hosts) known = known || equalsNoCase(*host, std::string_view(h).substr(0, h.rfind(':')));
    }
    if (!known) return "unknown Host";
  } else if (version >= 11) {
    return "missing Host";
  }

  bool originAllowed = false;
  if (const std::string* origin = findHeader(headers, "origin")) {
    originAllowed = !sites.allowedOrigin.empty() && *origin == sites.allowedOrigin;
    for (const auto& o : sites.origins) originAllowed = originAllowed || equalsNoCase(*origin, o);
    if (!originAllowed) return "cross-site request";
  }
  if (const std::string* site = findHeader(headers, "sec-fetch-site")) {
    if (!originAllowed && (equalsNoCase(*site, "cross-site") || equalsNoCase(*site, "same-site"))) {
      return "cross-site request";
    }
  }
  return nullptr;
}

std::string_view targetPath(std::string_view target) {
  if (target.size() > 7 && (target.substr(0, 7) == "http://" || target.substr(0, 8) == "https://")) {
    const std::size_t slash = target.find('/', target.find("//") + 2);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  return target.substr(0, target.find_first_of("?#"));
}

void percentDecodePath(std::string_view s, std::string& out) {
  out.clear();
  appendPercentDecoded(out, s, false);
}

void appendHeaderText(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c != '\r' && c != '\n') out.push_back(c);
  }
}

const char* reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    default: return "Unknown";
  }
}

}  // namespace rec
