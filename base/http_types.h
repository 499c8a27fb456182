#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rec {

struct HttpRequest {
  std::string method;   // "GET", "POST", ...
  std::string target;   // as sent, query string included
  std::string path;     // percent-decoded, without the query string
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;

  // The first header of that (lower-case) name, or nullptr.
  const std::string* header(std::string_view lowerName) const;
};

struct HttpReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Or a body written as it stands in memory that `keep` holds alive, piece after piece,
  // never gathered into one buffer (a long list's entries: hundreds of megabytes).
  std::vector<std::string_view> pieces;
  std::shared_ptr<const void> keep;
  // A reply still being made, one bounded slice per call, so that the service serves
  // other requests between slices: each call returns true once it has set `out` to the
  // reply (whose headers then follow these). A call that returns false may set
  // `out.notBefore`: the next slice runs no sooner (a wait that holds up no one). See
  // RouteTable::resumeReply.
  std::function<bool(HttpReply& out)> resume;
  std::chrono::steady_clock::time_point notBefore{};
  // Or a reply made off the serving thread, on the service's worker, from data the
  // handler took when the request came (a snapshot): its result (whose headers then
  // follow these) is the reply. It must touch nothing but what it holds and thread-safe
  // services (the console): no desktop call, no recorder state without its lock.
  std::function<HttpReply()> work;

  static HttpReply json(std::string text);   // 200, Content-type application/json
  static HttpReply jsonPieces(std::vector<std::string_view> pieces, std::shared_ptr<const void> keep);
  static HttpReply empty();                  // 200, zero bytes
  static HttpReply sliced(std::function<bool(HttpReply& out)> resume);
  static HttpReply onWorker(std::function<HttpReply()> work);
  static HttpReply error(int status, std::string description);
  void setHeader(std::string name, std::string value);
  std::size_t bodySize() const;
  // Gathers the pieces into `body`, for callers that read the body in memory.
  void joinPieces();
};

// Form fields of a URL-encoded or multipart body; never the query string. A field sent
// more than once reads as its first value.
class FormFields {
 public:
  FormFields() = default;
  explicit FormFields(std::vector<std::pair<std::string, std::string>> fields)
      : fields_(std::move(fields)) {}
  std::optional<std::string> get(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& all() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// Appends `s` with every '%' and two hex digits decoded to its byte, and '+' read as a
// blank when `plusIsBlank` (form data); any other '%' stays as it is.
void appendPercentDecoded(std::string& out, std::string_view s, bool plusIsBlank);

// Reads the body by its Content-Type; an unknown type has no fields. Throws
// std::invalid_argument for a malformed body.
FormFields parseFormFields(const HttpRequest& request);

// What a handler gets: the request, the fields (parsed on first use) and the path
// argument of the file route.
class RouteRequest {
 public:
  RouteRequest(const HttpRequest& http, std::string pathArg)
      : http_(http), pathArg_(std::move(pathArg)) {}
  const HttpRequest& http() const { return http_; }
  const std::string& pathArg() const { return pathArg_; }
  // Throws std::invalid_argument when the body is malformed.
  std::optional<std::string> field(std::string_view name) const;
  // The same, for a handler that does not fail on its input: a malformed body reads as a
  // body with no fields.
  std::optional<std::string> fieldOrAbsent(std::string_view name) const;

 private:
  const HttpRequest& http_;
  std::string pathArg_;
  mutable std::optional<FormFields> fields_;
};

}  // namespace rec
