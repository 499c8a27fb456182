#include "service/route_table.h"

#include <exception>
#include <thread>

namespace rec {

void RouteTable::add(std::string path, unsigned methods, RouteHandler handler) {
  routes_.push_back(Route{std::move(path), methods, std::move(handler)});
}

HttpReply RouteTable::dispatch(const HttpRequest& request) const {
  const Route* chosen = nullptr;
  for (const auto& route : routes_) {
    if (route.path == request.path) {
      chosen = &route;
      break;
    }
  }
  std::string pathArg;
  if (!chosen && request.path.size() > 1 && request.path[0] == '/') {
    for (const auto& route : routes_) {
      if (route.path == kFilePattern) {
        chosen = &route;
        pathArg = request.path.substr(1);
        break;
      }
    }
  }
  if (!chosen) return HttpReply::error(404, "Not Found");

  // HEAD is no GET here: it would run the handler, side effects and all.
  unsigned method = 0;
  if (request.method == "GET") method = kGet;
  if (request.method == "POST") method = kPost;
  if ((chosen->methods & method) == 0) return HttpReply::error(405, "Method Not Allowed");

  try {
    RouteRequest routeRequest(request, std::move(pathArg));
    return chosen->handler(routeRequest);
  } catch (const std::exception& e) {
    return HttpReply::error(500, e.what());
  } catch (...) {
    return HttpReply::error(500, "unknown failure");
  }
}

bool RouteTable::resumeReply(HttpReply& reply) {
  if (!reply.resume) return true;
  try {
    HttpReply done;
    if (!reply.resume(done)) {
      reply.notBefore = done.notBefore;
      return false;
    }
    done.headers.insert(done.headers.begin(), reply.headers.begin(), reply.headers.end());
    done.resume = nullptr;
    reply = std::move(done);
  } catch (const std::exception& e) {
    reply = HttpReply::error(500, e.what());
  } catch (...) {
    reply = HttpReply::error(500, "unknown failure");
  }
  return true;
}

void RouteTable::runWork(HttpReply& reply) {
  if (!reply.work) return;
  try {
    HttpReply done = reply.work();
    done.headers.insert(done.headers.begin(), reply.headers.begin(), reply.headers.end());
    reply = std::move(done);
  } catch (const std::exception& e) {
    reply = HttpReply::error(500, e.what());
  } catch (...) {
    reply = HttpReply::error(500, "unknown failure");
  }
}

HttpReply RouteTable::finishReply(HttpReply reply) {
  runWork(reply);
  while (!resumeReply(reply)) std::this_thread::sleep_until(reply.notBefore);
  return reply;
}

}  // namespace rec
