#include "service/http_service.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace rec {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr std::uint32_t kHeaderLimit = 64 * 1024;
// An idle keep-alive connection costs one socket and one timer until then.
constexpr auto kIdleTimeout = std::chrono::seconds(60);
// Long enough for the largest body over loopback, short enough to free a stalled client.
constexpr auto kTransferTimeout = std::chrono::seconds(600);

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Paths decode %XX only; '+' is a plus here, unlike in form data.
void percentDecodePath(std::string_view s, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() &&
        hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
}

// Origin-form path of a request target (absolute-form is tolerated), without the query.
std::string_view targetPath(std::string_view target) {
  if (target.size() > 7 && (target.substr(0, 7) == "http://" || target.substr(0, 8) == "https://")) {
    const std::size_t slash = target.find('/', target.find("//") + 2);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  const std::size_t q = target.find_first_of("?#");
  return target.substr(0, q);
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

const char* reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    default: return "Unknown";
  }
}

// Header text comes from our handlers, but a CR or LF in it must never split the reply.
void appendHeaderText(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c != '\r' && c != '\n') out.push_back(c);
  }
}

}  // namespace

namespace {

// What every connection needs from the service: the checks and the route table.
struct ServiceCore {
  ServiceCore(const RouteTable& r, std::string origin) : routes(r), allowedOrigin(std::move(origin)) {}

  const RouteTable& routes;
  std::string allowedOrigin;
  std::uint16_t port = 0;
  // The loopback names a browser may use for us, with the bound port.
  std::array<std::string, 3> hosts;
  std::array<std::string, 3> origins;

  // nullptr when the request may be served; else the reason for a 403.
  [[nodiscard]] const char* refusal(const HttpRequest& request, unsigned version) const;
  [[nodiscard]] HttpReply handle(const HttpRequest& request, unsigned version) const;
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const ServiceCore& service)
      : stream_(std::move(socket)), service_(service) {}

  void start() { readHeader(); }

 private:
  void readHeader() {
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(kRequestBodyLimit);
    stream_.expires_after(kIdleTimeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              self->onHeader(ec);
                            });
  }

  void onHeader(beast::error_code ec) {
    if (ec) return fail(ec);
    const auto& head = parser_->get();
    // Refuse an oversized body from its Content-Length, before reading any of it.
    if (const auto length = parser_->content_length(); length && *length > kRequestBodyLimit) {
      return replyAndClose(413, "request body larger than 524288000 bytes");
    }
    if (parser_->is_done()) return onRequest();
    stream_.expires_after(kTransferTimeout);
    const auto expect = head[http::field::expect];
    if (equalsNoCase(std::string_view(expect.data(), expect.size()), "100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      asio::async_write(stream_, asio::buffer(kContinue.data(), kContinue.size()),
                        [self = shared_from_this()](beast::error_code ec, std::size_t) {
                          if (ec) return self->fail(ec);
                          self->readBody();
                        });
      return;
    }
    readBody();
  }

  void readBody() {
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return self->fail(ec);
                       self->onRequest();
                     });
  }

  void onRequest() {
    try {
      serve();
    } catch (const std::exception&) {
      // Out of memory while taking the request apart or writing the reply: this
      // connection ends, the service goes on.
      closeGracefully();
    }
  }

  void serve() {
    auto& msg = parser_->get();
    request_.method.assign(msg.method_string().data(), msg.method_string().size());
    request_.target.assign(msg.target().data(), msg.target().size());
    percentDecodePath(targetPath(request_.target), request_.path);
    std::size_t n = 0;
    for (const auto& field : msg) {
      if (n == request_.headers.size()) request_.headers.emplace_back();
      auto& [name, value] = request_.headers[n++];
      const auto fieldName = field.name_string();
      name.resize(fieldName.size());
      for (std::size_t i = 0; i < fieldName.size(); ++i) {
        char c = fieldName[i];
        name[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      }
      value.assign(field.value().data(), field.value().size());
    }
    request_.headers.resize(n);
    request_.body = std::move(msg.body());
    keepAlive_ = msg.keep_alive();
    const bool head = msg.method() == http::verb::head;
    const unsigned version = msg.version();

    reply_ = service_.handle(request_, version);
    std::string().swap(request_.body);  // an idle connection keeps no large body
    write(head, version);
  }

  void write(bool head, unsigned version) {
    headerText_.clear();
    headerText_.append("HTTP/1.1 ").append(std::to_string(reply_.status)).append(" ");
    headerText_.append(reasonPhrase(reply_.status)).append("\r\n");
    for (const auto& [name, value] : reply_.headers) {
      appendHeaderText(headerText_, name);
      headerText_.append(": ");
      appendHeaderText(headerText_, value);
      headerText_.append("\r\n");
    }
    headerText_.append("Content-Length: ").append(std::to_string(reply_.body.size())).append("\r\n");
    if (!keepAlive_) {
      headerText_.append("Connection: close\r\n");
    } else if (version < 11) {
      headerText_.append("Connection: keep-alive\r\n");
    }
    headerText_.append("\r\n");
    std::array<asio::const_buffer, 2> buffers{asio::buffer(headerText_),
                                              asio::buffer(reply_.body.data(), head ? 0 : reply_.body.size())};
    stream_.expires_after(kTransferTimeout);
    asio::async_write(stream_, buffers, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->onWritten(ec);
    });
  }

  void onWritten(beast::error_code ec) {
    if (ec) return fail(ec);
    reply_ = HttpReply();  // nor a large reply
    if (!keepAlive_) return closeGracefully();
    readHeader();
  }

  // Protocol errors get a reply; a timeout or a peer that went away just ends.
  void fail(beast::error_code ec) {
    if (ec == http::error::body_limit) return replyAndClose(413, "request body larger than 524288000 bytes");
    if (ec == http::error::header_limit) return replyAndClose(431, "request header too large");
    if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == beast::error::timeout ||
        ec == asio::error::operation_aborted || ec == asio::error::connection_reset) {
      return closeGracefully();
    }
    if (ec.category() == http::make_error_code(http::error::bad_target).category()) {
      return replyAndClose(400, "malformed request");
    }
    closeGracefully();
  }

  void replyAndClose(int status, const char* text) {
    if (closing_) return;
    closing_ = true;
    try {
      reply_ = HttpReply::error(status, text);
      keepAlive_ = false;
      write(false, 11);
    } catch (const std::exception&) {
      closeGracefully();
    }
  }

  void closeGracefully() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

  beast::tcp_stream stream_;
  const ServiceCore& service_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  HttpRequest request_;
  HttpReply reply_;
  std::string headerText_;
  bool keepAlive_ = true;
  bool closing_ = false;
};

}  // namespace

struct HttpService::Impl {
  Impl(const RouteTable& routes, std::string origin) : core(routes, std::move(origin)) {}

  ServiceCore core;
  asio::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  asio::steady_timer acceptRetry{ioc};

  void accept();
};

void HttpService::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors, say: try again shortly instead of spinning.
      acceptRetry.expires_after(std::chrono::milliseconds(20));
      acceptRetry.async_wait([this](beast::error_code waitEc) {
        if (!waitEc) accept();
      });
      return;
    }
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    try {
      std::make_shared<Session>(std::move(socket), core)->start();
    } catch (const std::exception&) {
      // No memory for one more connection: that one is dropped, the service goes on.
    }
    accept();
  });
}

const char* ServiceCore::refusal(const HttpRequest& request, unsigned version) const {
  const std::string* host = request.header("host");
  if (host) {
    bool known = false;
    for (const auto& h : hosts) known = known || equalsNoCase(*host, h);
    if (!known && port == 80) {
      for (const auto& h : hosts) known = known || equalsNoCase(*host, std::string_view(h).substr(0, h.rfind(':')));
    }
    if (!known) return "unknown Host";
  } else if (version >= 11) {
    return "missing Host";
  }

  bool originAllowed = false;
  if (const std::string* origin = request.header("origin")) {
    originAllowed = !allowedOrigin.empty() && *origin == allowedOrigin;
    for (const auto& o : origins) originAllowed = originAllowed || equalsNoCase(*origin, o);
    if (!originAllowed) return "cross-site request";
  }
  if (const std::string* site = request.header("sec-fetch-site")) {
    if (!originAllowed && (equalsNoCase(*site, "cross-site") || equalsNoCase(*site, "same-site"))) {
      return "cross-site request";
    }
  }
  return nullptr;
}

HttpReply ServiceCore::handle(const HttpRequest& request, unsigned version) const {
  try {
    if (const char* why = refusal(request, version)) return HttpReply::error(403, why);
    return routes.dispatch(request);
  } catch (const std::exception& e) {
    return HttpReply::error(500, e.what());
  } catch (...) {
    return HttpReply::error(500, "unknown failure");
  }
}

HttpService::HttpService(const RouteTable& routes, std::string allowedOrigin)
    : impl_(std::make_unique<Impl>(routes, std::move(allowedOrigin))) {}

HttpService::~HttpService() = default;

std::uint16_t HttpService::listen(const std::string& host, std::uint16_t port) {
  const std::string where = host + ":" + std::to_string(port);
  try {
    beast::error_code ec;
    auto address = asio::ip::make_address(host, ec);
    tcp::endpoint endpoint;
    if (!ec) {
      endpoint = tcp::endpoint(address, port);
    } else {
      tcp::resolver resolver(impl_->ioc);
      auto results = resolver.resolve(host, std::to_string(port));
      endpoint = *results.begin();
    }
    auto& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol());
#ifdef _WIN32
    // Windows lets a later socket with SO_REUSEADDR take over a bound port; this one
    // refuses that. (SO_REUSEADDR itself would allow it, so it stays off here.)
    acceptor.set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>(true));
#else
    // Lets a restart bind while old connections linger in TIME_WAIT.
    acceptor.set_option(tcp::acceptor::reuse_address(true));
#endif
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    impl_->core.port = acceptor.local_endpoint().port();
  } catch (const boost::system::system_error& e) {
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
    // One wording on every system (Wine, for one, has no text for Winsock codes).
    const auto code = e.code();
    const std::string reason = code == asio::error::address_in_use  ? "Address already in use"
                               : code == asio::error::access_denied ? "Permission denied"
                                                                    : code.message();
    throw std::runtime_error("cannot listen on " + where + ": " + reason);
  }
  const std::string p = std::to_string(impl_->core.port);
  impl_->core.hosts = {"127.0.0.1:" + p, "localhost:" + p, "[::1]:" + p};
  for (std::size_t i = 0; i < impl_->core.hosts.size(); ++i) impl_->core.origins[i] = "http://" + impl_->core.hosts[i];
  impl_->accept();
  return impl_->core.port;
}

void HttpService::run(bool stopOnInterrupt) {
  std::optional<asio::signal_set> signals;
  if (stopOnInterrupt) {
    signals.emplace(impl_->ioc, SIGINT, SIGTERM);
    signals->async_wait([this](beast::error_code ec, int) {
      if (!ec) impl_->ioc.stop();
    });
  }
  impl_->ioc.run();
}

void HttpService::stop() { impl_->ioc.stop(); }

}  // namespace rec
