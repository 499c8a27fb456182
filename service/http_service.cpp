#include "service/http_service.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <chrono>
#include <csignal>
#include <cstring>
#include <exception>
#include <functional>
#include <list>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "base/free_memory.h"
#include "base/worker_pool.h"
#include "service/request_checks.h"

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

// Request bodies in flight across all connections. A body alone may take the whole
// request limit; any other body that would take the sum past this is refused with 503
// before a byte of it is read.
constexpr std::size_t kBodyBudget = std::size_t{64} << 20;
// Small bodies (the page's forms) have a budget of their own, so that a large upload
// never holds them up, yet thousands of stalled small ones hold no more than this. A tiny
// body (a position, an id, a short text) always goes, so that the page works through
// such an attack; ten thousand of them hold 20 MB.
constexpr std::size_t kSmallBody = std::size_t{64} << 10;
constexpr std::size_t kSmallBodyBudget = std::size_t{16} << 20;
constexpr std::size_t kTinyBody = std::size_t{2} << 10;
// Headers being read: the first kSmallHeader bytes of each are free (every page request
// fits), what lies beyond counts against one budget; a header that would take the sum
// past it is refused with 503. Slow senders of long headers hold no more than this.
constexpr std::size_t kSmallHeader = std::size_t{8} << 10;
constexpr std::size_t kHeaderBudget = std::size_t{16} << 20;
constexpr std::size_t kHeaderRead = std::size_t{4} << 10;
// A connection's read buffer larger than this after a request is given back, so that an
// idle connection keeps no body-sized buffer.
constexpr std::size_t kIdleBuffer = std::size_t{16} << 10;
// Once many connections have come and gone, free memory goes back to the system when
// no more than the page's own few are left.
constexpr std::size_t kManyConnections = 64;
constexpr std::size_t kFewConnections = 8;
// Reply bytes held for clients that do not read them. Past this, the replies of clients
// that have taken nothing for a moment are dropped with their connections; a client that
// reads (the page) never stalls that long.
constexpr std::size_t kReplyBudget = std::size_t{64} << 20;
constexpr auto kStalledReader = std::chrono::milliseconds(50);
// A reply goes out in pieces; a client that takes none of a piece in this time is gone.
constexpr std::size_t kWritePiece = std::size_t{1} << 20;
constexpr auto kWriteStallTimeout = std::chrono::seconds(15);
// A reply body this large is freed off the serving thread.
constexpr std::size_t kFreeOnWorker = std::size_t{64} << 20;
// And what holds the pieces of a body of this many (the entries of a long list).
constexpr std::size_t kPiecesFreedOnWorker = 100000;
// After a stop signal, replies in flight get this long to go out.
constexpr auto kStopGrace = std::chrono::seconds(5);

class Connection;

// What every connection needs from the service: the checks, the route table, and the
// budgets that all connections share (all on the service's one thread).
struct ServiceCore {
  ServiceCore(const RouteTable& r, std::string origin) : routes(r), allowedOrigin(std::move(origin)) {}

  const RouteTable& routes;
  std::string allowedOrigin;
  TrustedSites sites;  // set once the port is bound

  std::size_t bodyBytes = 0;   // announced sizes of the bodies being read
  std::size_t smallBodyBytes = 0;  // of the small ones among them, counted apart
  std::size_t headerBytes = 0;  // buffered header bytes beyond each one's free share
  std::size_t connections = 0;
  std::size_t peakSinceTrim = 0;  // the most connections at once since memory was trimmed
  std::size_t replyBytes = 0;  // bytes of the replies being written
  std::list<std::weak_ptr<Connection>> writers;
  bool stopping = false;
  // Replies made on the worker (one thread: they are made in the order they came, and
  // the console lines of one never mix with another's). `ended` stops those not begun.
  WorkerPool* worker = nullptr;
  std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
  // Sliced replies waiting for their next slice, in turn. One slice runs per turn of the
  // event loop, after the requests and socket events that came meanwhile, so that a
  // request waits behind one slice however many replies are being made.
  std::deque<std::shared_ptr<Connection>> slicing;
  asio::steady_timer* sliceTimer = nullptr;
  bool sliceArmed = false;
  std::function<void()> drained;  // once stopping and the last reply is out

  [[nodiscard]] HttpReply handle(const HttpRequest& request) const;
  void queueSlice(std::shared_ptr<Connection> connection);
  void armSlice();
  void runSlice();
  // Drops stalled replies until `more` bytes fit the reply budget, or none is left.
  void makeRoomForReply(std::size_t more);
};

// One accepted TCP connection: reads requests one after another (keep-alive and
// pipelining), hands each to the service core and writes its reply.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, ServiceCore& service) : stream_(std::move(socket)), service_(service) {
    service_.peakSinceTrim = std::max(service_.peakSinceTrim, ++service_.connections);
  }
  ~Connection() {
    releaseBody();
    releaseHeader();
    releaseReply();
    --service_.connections;
    if (service_.peakSinceTrim >= kManyConnections && service_.connections <= kFewConnections) {
      service_.peakSinceTrim = service_.connections;
      returnFreeMemory();
    }
  }

  void start() { readHeader(); }

  std::chrono::steady_clock::time_point lastProgress() const { return lastProgress_; }
  std::size_t replyHeld() const { return replyHeld_; }
  // Closes the connection and gives up its reply (a client that does not read).
  void dropReply() {
    releaseReply();
    closeGracefully();
  }

 private:
  // The header is read here piece by piece (not by async_read_header), so that its bytes
  // held meanwhile count against the header budget.
  void readHeader() {
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(kRequestBodyLimit);
    bodyLimit_ = kRequestBodyLimit;
    stream_.expires_after(kIdleTimeout);
    if (buffer_.size() > 0) return parseHeader();  // pipelined behind the last request
    readHeaderPiece();
  }

  void readHeaderPiece() {
    stream_.async_read_some(buffer_.prepare(kHeaderRead),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) return self->onHeader(ec);
                              self->buffer_.commit(n);
                              self->parseHeader();
                            });
  }

  void parseHeader() {
    beast::error_code ec;
    buffer_.consume(parser_->put(buffer_.data(), ec));
    if (ec == http::error::need_more) {
      if (!holdHeader(buffer_.capacity())) return replyAndClose(503, "too many request headers in flight: try again shortly");
      return readHeaderPiece();
    }
    releaseHeader();
    onHeader(ec);
  }

  bool holdHeader(std::size_t bytes) {
    const std::size_t want = bytes > kSmallHeader ? bytes - kSmallHeader : 0;
    if (want > headerHeld_ && service_.headerBytes - headerHeld_ + want > kHeaderBudget) return false;
    service_.headerBytes = service_.headerBytes - headerHeld_ + want;
    headerHeld_ = want;
    return true;
  }

  void releaseHeader() {
    service_.headerBytes -= headerHeld_;
    headerHeld_ = 0;
  }

  void onHeader(beast::error_code ec) {
    if (ec) return fail(ec);
    if (service_.stopping) return closeGracefully();
    const auto& head = parser_->get();
    takeHeader(head);
    // The checks need no body, so a refused request's body is never read.
    if (const char* why = requestRefusal(service_.sites, request_.headers, head.version())) {
      return replyAndClose(403, why);
    }
    // Refuse an oversized body from its Content-Length, before reading any of it.
    const auto length = parser_->content_length();
    if (length && *length > kRequestBodyLimit) {
      return replyAndClose(413, "request body larger than 524288000 bytes");
    }
    if (parser_->is_done()) return onRequest();
    if (!holdBody(length ? std::optional<std::uint64_t>(*length) : std::nullopt)) {
      return replyAndClose(503, "too many request bodies in flight: try again shortly");
    }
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

  // Takes a share of the body budget. A body without a length (chunked) is held to the
  // share it was given.
  bool holdBody(std::optional<std::uint64_t> length) {
    if (length && *length <= kSmallBody) {
      const auto want = static_cast<std::size_t>(*length);
      if (want > kTinyBody && service_.smallBodyBytes + want > kSmallBodyBudget) return false;
      service_.smallBodyBytes += want;
      smallBodyHeld_ = want;
      return true;
    }
    const std::size_t others = service_.bodyBytes;
    std::size_t want = length ? static_cast<std::size_t>(*length) : kRequestBodyLimit;
    if (others != 0 && others + want > kBodyBudget) {
      if (length || others + kSmallBody > kBodyBudget) return false;
      want = kBodyBudget - others;
      parser_->body_limit(want);
    }
    bodyLimit_ = length ? kRequestBodyLimit : want;
    bodyHeld_ = want;
    service_.bodyBytes += want;
    return true;
  }

  void releaseBody() {
    service_.bodyBytes -= bodyHeld_;
    bodyHeld_ = 0;
    service_.smallBodyBytes -= smallBodyHeld_;
    smallBodyHeld_ = 0;
  }

  void takeHeader(const http::request<http::string_body>& msg) {
    request_.method.assign(msg.method_string().data(), msg.method_string().size());
    request_.target.assign(msg.target().data(), msg.target().size());
    percentDecodePath(targetPath(request_.target), request_.path);
    std::size_t n = 0;
    for (const auto& field : msg) {
      if (n == request_.headers.size()) request_.headers.emplace_back();
      auto& [name, value] = request_.headers[n++];
      const auto fieldName = field.name_string();
      lowerCaseInto(name, std::string_view(fieldName.data(), fieldName.size()));
      value.assign(field.value().data(), field.value().size());
    }
    request_.headers.resize(n);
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
    request_.body = std::move(msg.body());
    keepAlive_ = msg.keep_alive() && !service_.stopping;
    const bool head = msg.method() == http::verb::head;
    const unsigned version = msg.version();

    reply_ = service_.handle(request_);
    std::string().swap(request_.body);  // an idle connection keeps no large body
    releaseBody();
    head_ = head;
    version_ = version;
    if (reply_.work) return onWorker();
    if (reply_.resume) return service_.queueSlice(shared_from_this());
    write(head, version);
  }

 public:
  // The next slice of a sliced reply (ServiceCore::runSlice); then its wait, the next
  // turn or the reply.
  void slice() {
    try {
      if (!RouteTable::resumeReply(reply_)) {
        if (reply_.notBefore <= std::chrono::steady_clock::now()) return service_.queueSlice(shared_from_this());
        if (!wait_) wait_.emplace(stream_.get_executor());
        wait_->expires_at(reply_.notBefore);
        wait_->async_wait([self = shared_from_this()](beast::error_code ec) {
          if (!ec) self->service_.queueSlice(self);
        });
        return;
      }
      afterMade();
    } catch (const std::exception&) {
      closeGracefully();
    }
  }

 private:
  // The reply's work on the worker; back here to be written.
  void onWorker() {
    auto made = std::make_shared<HttpReply>(std::move(reply_));
    reply_ = HttpReply();
    // The connection goes back to the loop's thread either way: it must never end here.
    service_.worker->submit([self = shared_from_this(), made, ended = service_.ended]() mutable {
      const auto executor = self->stream_.get_executor();
      if (ended->load()) return asio::post(executor, [self = std::move(self)] {});
      RouteTable::runWork(*made);
      asio::post(executor, [self = std::move(self), made] {
        try {
          self->reply_ = std::move(*made);
          self->afterMade();
        } catch (const std::exception&) {
          self->closeGracefully();
        }
      });
    });
  }

  void afterMade() {
    if (reply_.work) return onWorker();
    if (reply_.resume) return service_.queueSlice(shared_from_this());
    write(head_, version_);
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
    const std::size_t bodySize = reply_.bodySize();
    headerText_.append("Content-Length: ").append(std::to_string(bodySize)).append("\r\n");
    if (!keepAlive_) {
      headerText_.append("Connection: close\r\n");
    } else if (version < 11) {
      headerText_.append("Connection: keep-alive\r\n");
    }
    headerText_.append("\r\n");
    bodyToSend_ = head ? 0 : bodySize;
    bodySent_ = 0;
    piece_ = 0;
    pieceSent_ = 0;
    const std::size_t held = headerText_.size() + bodyToSend_;
    service_.makeRoomForReply(held);
    replyHeld_ = held;
    service_.replyBytes += held;
    service_.writers.push_front(weak_from_this());
    writer_ = service_.writers.begin();
    isWriter_ = true;
    lastProgress_ = std::chrono::steady_clock::now();
    writePiece(true);
  }

  void writePiece(bool first) {
    if (!reply_.pieces.empty()) return writeGathered(first);
    const std::size_t n = std::min(kWritePiece, bodyToSend_ - bodySent_);
    std::array<asio::const_buffer, 2> buffers{asio::buffer(headerText_.data(), first ? headerText_.size() : 0),
                                              asio::buffer(reply_.body.data() + bodySent_, n)};
    stream_.expires_after(kWriteStallTimeout);
    asio::async_write(stream_, buffers, [self = shared_from_this(), n](beast::error_code ec, std::size_t) {
      self->onPiece(ec, n);
    });
  }

  // A body of pieces: the next kWritePiece bytes of them as one gathered write, from
  // where the last one ended (piece_, and pieceSent_ bytes into it).
  void writeGathered(bool first) {
    buffers_.clear();
    if (first) buffers_.push_back(asio::buffer(headerText_));
    std::size_t n = 0;
    std::size_t at = pieceSent_;
    for (std::size_t i = piece_; i < reply_.pieces.size() && n < kWritePiece && n < bodyToSend_ - bodySent_; ++i) {
      const std::string_view piece = reply_.pieces[i].substr(at);
      const std::size_t take = std::min(piece.size(), kWritePiece - n);
      buffers_.push_back(asio::buffer(piece.data(), take));
      n += take;
      at = 0;
    }
    stream_.expires_after(kWriteStallTimeout);
    asio::async_write(stream_, buffers_, [self = shared_from_this(), n](beast::error_code ec, std::size_t) {
      self->onPiece(ec, n);
    });
  }

  void advancePieces(std::size_t n) {
    while (n > 0 && piece_ < reply_.pieces.size()) {
      const std::size_t left = reply_.pieces[piece_].size() - pieceSent_;
      if (n < left) {
        pieceSent_ += n;
        return;
      }
      n -= left;
      ++piece_;
      pieceSent_ = 0;
    }
  }

  void onPiece(beast::error_code ec, std::size_t n) {
    if (ec) {
      releaseReply();
      return fail(ec);
    }
    lastProgress_ = std::chrono::steady_clock::now();
    bodySent_ += n;
    advancePieces(n);
    if (bodySent_ < bodyToSend_) return writePiece(false);
    onWritten();
  }

  void releaseReply() {
    service_.replyBytes -= replyHeld_;
    replyHeld_ = 0;
    if (isWriter_) {
      service_.writers.erase(writer_);
      isWriter_ = false;
      if (service_.stopping && service_.writers.empty() && service_.drained) service_.drained();
    }
  }

  void onWritten() {
    // Nor a large reply. A move-assignment from a short string keeps the old buffer in
    // libstdc++, so the body's memory is swapped out to be freed; a large one is freed on
    // the worker (handing back hundreds of megabytes takes tens of milliseconds).
    if (reply_.body.capacity() >= kFreeOnWorker) {
      (void)service_.worker->submit([body = std::move(reply_.body)]() mutable { std::string().swap(body); });
    }
    if (reply_.pieces.size() >= kPiecesFreedOnWorker) {
      // The last holder of a list that /trash dropped meanwhile: its memory goes back then.
      (void)service_.worker->submit([keep = std::move(reply_.keep)]() mutable {
        const bool last = keep.use_count() == 1;
        keep.reset();
        if (last) returnFreeMemory();
      });
    }
    std::string().swap(reply_.body);
    reply_ = HttpReply();
    releaseReply();
    if (!keepAlive_ || service_.stopping) return closeGracefully();
    if (buffer_.size() == 0 && buffer_.capacity() > kIdleBuffer) buffer_.shrink_to_fit();
    readHeader();
  }

  // Protocol errors get a reply; a timeout or a peer that went away just ends.
  void fail(beast::error_code ec) {
    releaseBody();
    if (ec == http::error::body_limit) {
      if (bodyLimit_ == kRequestBodyLimit) return replyAndClose(413, "request body larger than 524288000 bytes");
      return replyAndClose(503, "too many request bodies in flight: try again shortly");
    }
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
  ServiceCore& service_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  HttpRequest request_;
  HttpReply reply_;
  std::string headerText_;
  bool keepAlive_ = true;
  bool closing_ = false;
  std::size_t bodyHeld_ = 0;
  bool head_ = false;
  unsigned version_ = 11;
  std::optional<asio::steady_timer> wait_;  // a sliced reply's wait
  std::size_t smallBodyHeld_ = 0;
  std::size_t headerHeld_ = 0;
  std::size_t bodyLimit_ = kRequestBodyLimit;
  std::size_t replyHeld_ = 0;
  std::size_t bodyToSend_ = 0;
  std::size_t bodySent_ = 0;
  std::size_t piece_ = 0;      // the piece of a gathered body that the next write starts in
  std::size_t pieceSent_ = 0;  // and how much of it has gone
  std::vector<asio::const_buffer> buffers_;
  bool isWriter_ = false;
  std::list<std::weak_ptr<Connection>>::iterator writer_;
  std::chrono::steady_clock::time_point lastProgress_;
};

void ServiceCore::queueSlice(std::shared_ptr<Connection> connection) {
  slicing.push_back(std::move(connection));
  armSlice();
}

void ServiceCore::armSlice() {
  if (sliceArmed || slicing.empty()) return;
  sliceArmed = true;
  // A timer due now, then a post: the timer's turn comes after the socket events of the
  // loop's next look at them, the post's after what those events' handlers queued in
  // turn (a reply's completion starts the next read), so the slice comes last.
  sliceTimer->expires_at(std::chrono::steady_clock::now());
  sliceTimer->async_wait([this](beast::error_code ec) {
    if (ec) {
      sliceArmed = false;
      return;
    }
    asio::post(sliceTimer->get_executor(), [this] {
      sliceArmed = false;
      runSlice();
    });
  });
}

void ServiceCore::runSlice() {
  if (!slicing.empty()) {
    std::shared_ptr<Connection> next = std::move(slicing.front());
    slicing.pop_front();
    // It queues itself again (or waits) when it is not done.
    next->slice();
  }
  armSlice();
}

void ServiceCore::makeRoomForReply(std::size_t more) {
  if (replyBytes + more <= kReplyBudget) return;
  const auto stalledSince = std::chrono::steady_clock::now() - kStalledReader;
  std::vector<std::shared_ptr<Connection>> stalled;
  for (const auto& w : writers) {
    if (auto c = w.lock(); c && c->lastProgress() < stalledSince) stalled.push_back(std::move(c));
  }
  std::sort(stalled.begin(), stalled.end(),
            [](const auto& a, const auto& b) { return a->lastProgress() < b->lastProgress(); });
  for (const auto& c : stalled) {
    if (replyBytes + more <= kReplyBudget) break;
    c->dropReply();
  }
}

}  // namespace

struct HttpService::Impl {
  Impl(const RouteTable& routes, std::string origin) : core(routes, std::move(origin)) {
    core.worker = &worker;
    core.sliceTimer = &sliceTimer;
  }
  ~Impl() {
    core.ended->store(true);
    // Their sockets are the loop's: they end before it.
    core.slicing.clear();
  }

  ServiceCore core;
  asio::io_context ioc{1};
  // After the loop, so that it ends first: a reply made meanwhile posts to a live loop.
  WorkerPool worker{1};
  asio::steady_timer sliceTimer{ioc};
  tcp::acceptor acceptor{ioc};
  asio::steady_timer acceptRetry{ioc};
  asio::steady_timer stopGrace{ioc};

  void accept();
  void stopGracefully();
};

// No new connection or request; the replies in flight go out first (for a while).
void HttpService::Impl::stopGracefully() {
  beast::error_code ignored;
  acceptor.close(ignored);
  core.stopping = true;
  core.ended->store(true);
  if (core.writers.empty()) return ioc.stop();
  core.drained = [this] { ioc.stop(); };
  stopGrace.expires_after(kStopGrace);
  stopGrace.async_wait([this](beast::error_code) { ioc.stop(); });
}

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
      std::make_shared<Connection>(std::move(socket), core)->start();
    } catch (const std::exception&) {
      // No memory for one more connection: that one is dropped, the service goes on.
    }
    accept();
  });
}

HttpReply ServiceCore::handle(const HttpRequest& request) const {
  try {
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
    impl_->core.sites = TrustedSites(acceptor.local_endpoint().port(), impl_->core.allowedOrigin);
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
  impl_->accept();
  return impl_->core.sites.port;
}

void HttpService::run(bool stopOnInterrupt) {
  std::optional<asio::signal_set> signals;
  if (stopOnInterrupt) {
    signals.emplace(impl_->ioc, SIGINT, SIGTERM);
#ifdef SIGHUP
    // The terminal went away: end as on an interrupt, not at once.
    signals->add(SIGHUP);
#endif
    signals->async_wait([this](beast::error_code ec, int) {
      if (!ec) impl_->stopGracefully();
    });
  }
  impl_->ioc.run();
}

void HttpService::stop() { impl_->ioc.stop(); }

}  // namespace rec
