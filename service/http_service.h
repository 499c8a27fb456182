#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "service/route_table.h"

namespace rec {

inline constexpr std::size_t kRequestBodyLimit = 524288000;  // 500 MiB

// The loopback HTTP/1.1 service. All socket I/O is asynchronous on the thread that
// calls run(); complete requests are dispatched there one at a time, in arrival order.
// A reply made in slices (HttpReply::resume) lets the requests that arrive meanwhile be
// served between its slices: one slice of all such replies runs per turn of the loop,
// after the socket events of that turn, so a request waits behind one slice however
// many are being made; a slice's wait (HttpReply::notBefore) is a timer. A reply made
// on the worker (HttpReply::work; one thread, in the order the requests came) is
// written when it is done. Its connection reads nothing more until it is written.
// Before dispatch, a request whose Host is not a loopback name with our port, or that
// a browser marks as cross-site (Origin / Sec-Fetch-Site), is answered 403.
class HttpService {
 public:
  // allowedOrigin: the configured Access-Control-Allow-Origin, which also passes the
  // cross-site check.
  HttpService(const RouteTable& routes, std::string allowedOrigin);
  ~HttpService();
  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  // Binds and listens on host:port (port 0 picks a free one); returns the bound port.
  // Throws std::runtime_error with a readable text when it cannot listen.
  std::uint16_t listen(const std::string& host, std::uint16_t port);
  // Serves until stop() or, when stopOnInterrupt, until SIGINT/SIGTERM.
  void run(bool stopOnInterrupt = false);
  // Safe from any thread.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rec
