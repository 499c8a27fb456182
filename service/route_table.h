#pragma once
#include <functional>
#include <string>
#include <vector>

#include "base/http_types.h"

namespace rec {

enum MethodSet : unsigned { kGet = 1u, kPost = 2u, kGetPost = kGet | kPost };

using RouteHandler = std::function<HttpReply(const RouteRequest&)>;

// The pattern route: matches any path with at least one character after the slash.
inline constexpr const char* kFilePattern = "/<filename:path>";

class RouteTable {
 public:
  // `path` is an exact path or kFilePattern; exact paths always win over the pattern.
  void add(std::string path, unsigned methods, RouteHandler handler);

  // Picks the route, answers 404/405 (a method other than the route's GET or POST, HEAD
  // included), runs the handler and turns an exception that
  // leaves it into a 500 carrying its description. Never throws.
  HttpReply dispatch(const HttpRequest& request) const;

  // Runs one more slice of a reply that is still being made (HttpReply::resume); true
  // once `reply` is the finished reply, a failure of the slice giving a 500 with its
  // description. A finished reply stays as it is. Never throws.
  static bool resumeReply(HttpReply& reply);
  // Runs a reply's work (HttpReply::work) where it is called, on a worker: `reply` becomes
  // its result (which may be sliced in turn), a failure a 500. Never throws.
  static void runWork(HttpReply& reply);
  // All of its work and slices at once, waiting out its waits, for callers without an
  // event loop.
  static HttpReply finishReply(HttpReply reply);

 private:
  struct Route {
    std::string path;
    unsigned methods;
    RouteHandler handler;
  };
  std::vector<Route> routes_;
};

}  // namespace rec
