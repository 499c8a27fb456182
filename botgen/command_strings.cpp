#include "botgen/command_strings.h"

#include <algorithm>

namespace rec {
namespace {

std::size_t escapedSize(std::string_view text) {
  return text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '"'));
}

// head + selector + middle + quote-escaped value + end, in one allocation.
std::string join(std::string_view head, std::string_view selector, std::string_view middle,
                 std::string_view value, bool escapeValue, std::string_view end) {
  std::string out;
  out.reserve(head.size() + selector.size() + middle.size() +
              (escapeValue ? escapedSize(value) : value.size()) + end.size());
  out.append(head);
  out.append(selector);
  out.append(middle);
  if (escapeValue) {
    appendQuoteEscaped(out, value);
  } else {
    out.append(value);
  }
  out.append(end);
  return out;
}

}  // namespace

void appendQuoteEscaped(std::string& out, std::string_view text) {
  std::size_t start = 0;
  while (true) {
    const std::size_t quote = text.find('"', start);
    if (quote == std::string_view::npos) {
      out.append(text.substr(start));
      return;
    }
    out.append(text.substr(start, quote - start));
    out.append("\\\"");
    start = quote + 1;
  }
}

std::string quoteEscaped(std::string_view text) {
  std::string out;
  out.reserve(escapedSize(text));
  appendQuoteEscaped(out, text);
  return out;
}

std::string selectorText(std::string_view jsonTextOfRecord) { return quoteEscaped(jsonTextOfRecord); }

std::string windowScopeCommand(std::string_view selector) {
  return join(piece::kWindowScopeHead, selector, piece::kWindowScopeTail, {}, false, {});
}

std::string clickCommand(std::string_view selector) {
  return join(piece::kClickHead, selector, piece::kEnd, {}, false, {});
}

std::string setValueCommand(std::string_view selector, std::string_view text) {
  return join(piece::kSetValueHead, selector, piece::kTextMiddle, text, true, piece::kEnd);
}

std::string getValueCommand(std::string_view selector, std::string_view variable) {
  return join(piece::kGetValueHead, selector, piece::kResultMiddle, variable, false, piece::kEnd);
}

std::string selectItemCommand(std::string_view selector, std::string_view text) {
  return join(piece::kSelectItemHead, selector, piece::kItemMiddle, text, true, piece::kEnd);
}

}  // namespace rec
