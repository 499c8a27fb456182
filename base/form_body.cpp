#include <optional>
#include <stdexcept>

#include "base/ascii_case.h"
#include "base/http_types.h"

namespace rec {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void appendPercentDecoded(std::string& out, std::string_view s, bool plusIsBlank) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '+' && plusIsBlank) {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
}

namespace {

std::string formDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  appendPercentDecoded(out, s, true);
  return out;
}

std::vector<std::pair<std::string, std::string>> parseUrlEncoded(std::string_view body) {
  std::vector<std::pair<std::string, std::string>> fields;
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view pair = body.substr(start, end - start);
    if (!pair.empty()) {
      std::size_t eq = pair.find('=');
      if (eq == std::string_view::npos) {
        fields.emplace_back(formDecode(pair), std::string());
      } else {
        fields.emplace_back(formDecode(pair.substr(0, eq)), formDecode(pair.substr(eq + 1)));
      }
    }
    start = end + 1;
  }
  return fields;
}

bool isSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && equalsNoCase(s.substr(0, prefix.size()), prefix);
}

// The value of parameter `name` (lower case) in a header value such as
// `form-data; name="a"; filename="b"` or `multipart/form-data; boundary=x`.
// Quoted values end at the next quote: browsers send quotes inside names as %22.
std::optional<std::string> headerParameter(std::string_view value, std::string_view name) {
  std::size_t i = value.find(';');
  while (i != std::string_view::npos && i < value.size()) {
    ++i;  // past ';'
    while (i < value.size() && isSpace(value[i])) ++i;
    const std::size_t eq = value.find_first_of("=;", i);
    if (eq == std::string_view::npos) return std::nullopt;
    if (value[eq] == ';') {  // a parameter without a value
      i = eq;
      continue;
    }
    const bool wanted = equalsNoCase(trim(value.substr(i, eq - i)), name);
    std::size_t v = eq + 1;
    while (v < value.size() && isSpace(value[v])) ++v;
    std::string text;
    std::size_t next;
    if (v < value.size() && value[v] == '"') {
      const std::size_t close = value.find('"', v + 1);
      if (close == std::string_view::npos) throw std::invalid_argument("unterminated quoted parameter");
      text = std::string(value.substr(v + 1, close - v - 1));
      next = value.find(';', close + 1);
    } else {
      next = value.find(';', v);
      text = std::string(trim(value.substr(v, next == std::string_view::npos ? std::string_view::npos : next - v)));
    }
    if (wanted) return text;
    i = next;
  }
  return std::nullopt;
}

// multipart/form-data: each part's Content-Disposition names the field, its body is
// the value (a file part's bytes included). Every search starts after the last, so the
// work is linear in the body for a boundary of bounded length.
std::vector<std::pair<std::string, std::string>> parseMultipart(std::string_view body,
                                                                std::string_view boundary) {
  if (boundary.empty() || boundary.size() > 200) throw std::invalid_argument("multipart boundary missing or too long");
  const std::string delimiter = "--" + std::string(boundary);
  const std::string separator = "\r\n" + delimiter;

  std::size_t pos;
  if (body.substr(0, delimiter.size()) == delimiter) {
    pos = delimiter.size();
  } else {
    const std::size_t first = body.find(separator);
    if (first == std::string_view::npos) throw std::invalid_argument("multipart body without its boundary");
    pos = first + separator.size();
  }

  std::vector<std::pair<std::string, std::string>> fields;
  for (;;) {
    // After a delimiter: "--" closes the body, else optional blanks and a line end.
    if (body.substr(pos, 2) == "--") return fields;
    while (pos < body.size() && isSpace(body[pos])) ++pos;
    if (body.substr(pos, 2) != "\r\n") throw std::invalid_argument("malformed multipart delimiter line");
    pos += 2;

    const std::size_t headersEnd = body.find("\r\n\r\n", pos - 2);
    if (headersEnd == std::string_view::npos) throw std::invalid_argument("multipart part without a header end");
    std::optional<std::string> name;
    if (headersEnd > pos) {
      std::string_view headers = body.substr(pos, headersEnd - pos);
      while (!headers.empty()) {
        const std::size_t end = headers.find("\r\n");
        const std::string_view line = headers.substr(0, end);
        headers.remove_prefix(end == std::string_view::npos ? headers.size() : end + 2);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) throw std::invalid_argument("malformed multipart part header");
        if (equalsNoCase(trim(line.substr(0, colon)), "content-disposition")) {
          const std::string_view value = trim(line.substr(colon + 1));
          if (startsWithNoCase(value, "form-data")) name = headerParameter(value, "name");
        }
      }
    }
    if (!name) throw std::invalid_argument("multipart part without a field name");

    const std::size_t valueStart = headersEnd + 4;
    const std::size_t valueEnd = body.find(separator, valueStart);
    if (valueEnd == std::string_view::npos) throw std::invalid_argument("multipart body without its closing boundary");
    fields.emplace_back(std::move(*name), std::string(body.substr(valueStart, valueEnd - valueStart)));
    pos = valueEnd + separator.size();
  }
}

}  // namespace

FormFields parseFormFields(const HttpRequest& request) {
  const std::string* type = request.header("content-type");
  if (!type) return FormFields();
  const std::string_view t = trim(*type);
  if (startsWithNoCase(t, "application/x-www-form-urlencoded")) {
    return FormFields(parseUrlEncoded(request.body));
  }
  if (startsWithNoCase(t, "multipart/form-data")) {
    const auto boundary = headerParameter(t, "boundary");
    if (!boundary) throw std::invalid_argument("multipart body without a boundary parameter");
    return FormFields(parseMultipart(request.body, *boundary));
  }
  return FormFields();
}

}  // namespace rec
