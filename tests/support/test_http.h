#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "service/http_service.h"
#include "service/route_table.h"

namespace rec::test {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct TestReply {
  int status = 0;
  Headers headers;  // names as the server wrote them
  std::string body;

  // The first header of that name, compared without regard to case; "" when absent.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
};

// A small blocking HTTP/1.1 client on one keep-alive connection to 127.0.0.1:port.
// Every wait is bounded (10 s), so a server fault fails the test instead of hanging it.
// It sends "Host: 127.0.0.1:PORT" and, for a body or a POST, Content-Length, unless
// `headers` gives its own.
class HttpClient {
 public:
  explicit HttpClient(std::uint16_t port);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  TestReply request(std::string_view method, std::string_view target, std::string_view body = {},
                    const Headers& headers = {});
  TestReply get(std::string_view target, const Headers& headers = {});
  // Content-Type application/x-www-form-urlencoded unless `headers` gives one.
  TestReply post(std::string_view target, std::string_view body, const Headers& headers = {});
  // Sends the bytes as they are and reads one reply (`head`: the reply has no body).
  TestReply sendRaw(std::string_view bytes, bool head = false);
  // True when the server has closed this connection (within the wait).
  bool serverClosed();
  void disconnect();
  // How many TCP connections this client has opened: 1 after any number of
  // keep-alive requests.
  int connections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Runs an HttpService on a loopback ephemeral port on its own thread; stops and joins
// it on destruction. get/post/request go through one shared keep-alive client.
class TestServer {
 public:
  explicit TestServer(const RouteTable& routes, std::string allowedOrigin = "");
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  std::uint16_t port() const { return port_; }
  HttpClient& client() { return *client_; }
  TestReply get(std::string_view target, const Headers& headers = {}) { return client_->get(target, headers); }
  TestReply post(std::string_view target, std::string_view body, const Headers& headers = {}) {
    return client_->post(target, body, headers);
  }
  TestReply request(std::string_view method, std::string_view target, std::string_view body = {},
                    const Headers& headers = {}) {
    return client_->request(method, target, body, headers);
  }

 private:
  HttpService service_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::unique_ptr<HttpClient> client_;
};

}  // namespace rec::test
