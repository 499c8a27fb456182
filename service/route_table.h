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

 private:
  struct Route {
    std::string path;
    unsigned methods;
    RouteHandler handler;
  };
  std::vector<Route> routes_;
};

}  // namespace rec
