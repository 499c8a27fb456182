#include "base/http_types.h"

#include <stdexcept>

#include "base/json_text.h"

namespace rec {

const std::string* HttpRequest::header(std::string_view lowerName) const {
  for (const auto& [name, value] : headers) {
    if (name == lowerName) return &value;
  }
  return nullptr;
}

HttpReply HttpReply::json(std::string text) {
  HttpReply reply;
  reply.headers.emplace_back("Content-type", "application/json");
  reply.body = std::move(text);
  return reply;
}

HttpReply HttpReply::jsonPieces(std::vector<std::string_view> pieces, std::shared_ptr<const void> keep) {
  HttpReply reply;
  reply.headers.emplace_back("Content-type", "application/json");
  reply.pieces = std::move(pieces);
  reply.keep = std::move(keep);
  return reply;
}

std::size_t HttpReply::bodySize() const {
  std::size_t size = body.size();
  for (const auto piece : pieces) size += piece.size();
  return size;
}

void HttpReply::joinPieces() {
  if (pieces.empty()) return;
  body.reserve(bodySize());
  for (const auto piece : pieces) body.append(piece);
  pieces.clear();
  keep.reset();
}

HttpReply HttpReply::empty() { return HttpReply{}; }

HttpReply HttpReply::sliced(std::function<bool(HttpReply& out)> resume) {
  HttpReply reply;
  reply.resume = std::move(resume);
  return reply;
}

HttpReply HttpReply::onWorker(std::function<HttpReply()> work) {
  HttpReply reply;
  reply.work = std::move(work);
  return reply;
}

HttpReply HttpReply::error(int status, std::string description) {
  HttpReply reply;
  reply.status = status;
  reply.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  reply.body = std::move(description);
  return reply;
}

void HttpReply::setHeader(std::string name, std::string value) {
  for (auto& [n, v] : headers) {
    if (n == name) {
      v = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string> FormFields::get(std::string_view name) const {
  for (const auto& [n, v] : fields_) {
    if (n == name) return v;
  }
  return std::nullopt;
}

std::optional<std::string> RouteRequest::field(std::string_view name) const {
  if (!fields_) fields_ = parseFormFields(http_);
  return fields_->get(name);
}

std::optional<std::string> RouteRequest::fieldOrAbsent(std::string_view name) const {
  if (!fields_) {
    try {
      fields_ = parseFormFields(http_);
    } catch (const std::invalid_argument&) {
      fields_ = FormFields();
    }
  }
  return fields_->get(name);
}

}  // namespace rec
