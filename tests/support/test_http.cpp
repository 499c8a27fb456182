#include "tests/support/test_http.h"

#include <chrono>
#include <stdexcept>

#include <boost/asio.hpp>

#include "base/ascii_case.h"

namespace rec::test {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
constexpr auto kWait = std::chrono::seconds(10);

}  // namespace

std::string TestReply::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (equalsNoCase(n, name)) return v;
  }
  return {};
}

bool TestReply::hasHeader(std::string_view name) const {
  for (const auto& h : headers) {
    if (equalsNoCase(h.first, name)) return true;
  }
  return false;
}

struct HttpClient::Impl {
  explicit Impl(std::uint16_t p) : port(p) {}

  std::uint16_t port;
  asio::io_context ioc;
  tcp::socket socket{ioc};
  std::string input;  // received, not yet consumed
  int connections = 0;

  void connect() {
    if (socket.is_open()) return;
    input.clear();
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    ++connections;
  }

  // Reads more bytes into `input`; false at the end of the stream.
  bool readMore() {
    char chunk[64 * 1024];
    boost::system::error_code result = asio::error::would_block;
    std::size_t got = 0;
    socket.async_read_some(asio::buffer(chunk), [&](boost::system::error_code ec, std::size_t n) {
      result = ec;
      got = n;
    });
    ioc.restart();
    ioc.run_for(kWait);
    if (result == asio::error::would_block) {
      socket.close();
      ioc.restart();
      ioc.run();
      throw std::runtime_error("no reply from the server within 10 s");
    }
    input.append(chunk, got);
    if (result == asio::error::eof || result == asio::error::connection_reset) return false;
    if (result) throw std::runtime_error("read failed: " + result.message());
    return true;
  }

  TestReply readReply(bool head) {
    std::size_t end;
    while ((end = input.find("\r\n\r\n")) == std::string::npos) {
      if (!readMore()) throw std::runtime_error("connection closed before a reply");
    }
    TestReply reply;
    std::string_view text(input.data(), end + 2);
    std::size_t lineEnd = text.find("\r\n");
    const std::string_view status = text.substr(0, lineEnd);
    if (status.substr(0, 5) != "HTTP/" || status.size() < 12) throw std::runtime_error("bad status line");
    reply.status = std::stoi(std::string(status.substr(9, 3)));
    text.remove_prefix(lineEnd + 2);
    bool hasLength = false;
    std::size_t length = 0;
    while (!text.empty()) {
      lineEnd = text.find("\r\n");
      const std::string_view line = text.substr(0, lineEnd);
      text.remove_prefix(lineEnd + 2);
      const std::size_t colon = line.find(':');
      std::string name(line.substr(0, colon));
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      if (equalsNoCase(name, "content-length")) {
        hasLength = true;
        length = std::stoull(std::string(value));
      }
      reply.headers.emplace_back(std::move(name), std::string(value));
    }
    input.erase(0, end + 4);
    if (reply.status == 100) return readReply(head);
    if (head) length = 0;
    if (hasLength) {
      while (input.size() < length) {
        if (!readMore()) throw std::runtime_error("connection closed inside a reply body");
      }
      reply.body = input.substr(0, length);
      input.erase(0, length);
    } else {
      while (readMore()) {
      }
      reply.body = std::move(input);
      input.clear();
    }
    if (equalsNoCase(reply.header("connection"), "close")) {
      boost::system::error_code ignored;
      socket.close(ignored);
    }
    return reply;
  }
};

HttpClient::HttpClient(std::uint16_t port) : impl_(std::make_unique<Impl>(port)) {}
HttpClient::~HttpClient() = default;

TestReply HttpClient::request(std::string_view method, std::string_view target, std::string_view body,
                              const Headers& headers) {
  std::string text;
  text.append(method).append(" ").append(target).append(" HTTP/1.1\r\n");
  bool hasHost = false, hasLength = false;
  for (const auto& [name, value] : headers) {
    hasHost = hasHost || equalsNoCase(name, "host");
    hasLength = hasLength || equalsNoCase(name, "content-length") || equalsNoCase(name, "transfer-encoding");
    text.append(name).append(": ").append(value).append("\r\n");
  }
  if (!hasHost) text.append("Host: 127.0.0.1:").append(std::to_string(impl_->port)).append("\r\n");
  if (!hasLength && (!body.empty() || method == "POST")) {
    text.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
  }
  text.append("\r\n").append(body);
  return sendRaw(text, method == "HEAD");
}

TestReply HttpClient::get(std::string_view target, const Headers& headers) {
  return request("GET", target, {}, headers);
}

TestReply HttpClient::post(std::string_view target, std::string_view body, const Headers& headers) {
  Headers all = headers;
  bool hasType = false;
  for (const auto& h : headers) hasType = hasType || equalsNoCase(h.first, "content-type");
  if (!hasType) all.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  return request("POST", target, body, all);
}

TestReply HttpClient::sendRaw(std::string_view bytes, bool head) {
  impl_->connect();
  asio::write(impl_->socket, asio::buffer(bytes.data(), bytes.size()));
  return impl_->readReply(head);
}

bool HttpClient::serverClosed() {
  if (!impl_->socket.is_open()) return true;
  try {
    while (impl_->readMore()) {
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void HttpClient::disconnect() {
  boost::system::error_code ignored;
  impl_->socket.close(ignored);
}

int HttpClient::connections() const { return impl_->connections; }

TestServer::TestServer(const RouteTable& routes, std::string allowedOrigin)
    : service_(routes, std::move(allowedOrigin)) {
  port_ = service_.listen("127.0.0.1", 0);
  thread_ = std::thread([this] {
    try {
      service_.run(false);
    } catch (...) {
      // The test sees the failure as requests without replies.
    }
  });
  client_ = std::make_unique<HttpClient>(port_);
}

TestServer::~TestServer() {
  client_.reset();
  service_.stop();
  thread_.join();
}

}  // namespace rec::test
