#pragma once
// A minimal blocking HTTP/1.1 client on one keep-alive loopback connection, so that the
// benchmarks time the service rather than a client: GET only, Content-Length bodies.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

namespace rec::bench {

class BenchClient {
 public:
  explicit BenchClient(std::uint16_t port) : port_(port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      throw std::runtime_error("connect failed");
    }
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~BenchClient() { ::close(fd_); }
  BenchClient(const BenchClient&) = delete;
  BenchClient& operator=(const BenchClient&) = delete;

  // Sends GET `path` and reads the whole reply; returns its status, the body in `body`.
  int get(const std::string& path, std::string& body) { return send(path, {}, body); }

  // POST `path` with a URL-encoded `form`; the reply as get's.
  int post(const std::string& path, const std::string& form, std::string& body) { return send(path, form, body); }

  // GET without a form, POST with one.
  int send(const std::string& path, const std::optional<std::string>& form, std::string& body) {
    std::size_t length = 0;
    const int status = sendAndReadHead(path, length, form);
    body.resize(length);
    const std::size_t have = std::min(length, pending_.size());
    std::memcpy(body.data(), pending_.data(), have);
    pending_.erase(0, have);
    for (std::size_t got = have; got < length;) {
      const ssize_t n = ::recv(fd_, body.data() + got, length - got, 0);
      if (n <= 0) throw std::runtime_error("connection closed inside a reply");
      got += static_cast<std::size_t>(n);
    }
    return status;
  }

  // The same, but the body is read through a small buffer and dropped, so that a
  // benchmark of the server's memory does not count the client's copy; its size and
  // first and last bytes are kept.
  int getDropping(const std::string& path, std::size_t& size, std::string& ends) {
    const int status = sendAndReadHead(path, size);
    std::size_t got = std::min(size, pending_.size());
    std::string head = pending_.substr(0, std::min<std::size_t>(got, 16));
    char last = got > 0 ? pending_[got - 1] : 0;
    pending_.erase(0, got);
    while (got < size) {
      const ssize_t n = ::recv(fd_, chunk_, std::min(sizeof chunk_, size - got), 0);
      if (n <= 0) throw std::runtime_error("connection closed inside a reply");
      if (head.size() < 16) head.append(chunk_, std::min<std::size_t>(static_cast<std::size_t>(n), 16 - head.size()));
      last = chunk_[n - 1];
      got += static_cast<std::size_t>(n);
    }
    ends = head.substr(0, 1) + (size > 0 ? std::string(1, last) : std::string());
    return status;
  }

 private:
  int sendAndReadHead(const std::string& path, std::size_t& length, const std::optional<std::string>& form = {}) {
    std::string request = (form ? "POST " : "GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_);
    if (form)
      request += "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                 std::to_string(form->size()) + "\r\n\r\n" + *form;
    else
      request += "\r\n\r\n";
    for (std::size_t sent = 0; sent < request.size();) {
      const ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("send failed");
      sent += static_cast<std::size_t>(n);
    }
    std::size_t headEnd;
    while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos) readSome();
    const std::string head = pending_.substr(0, headEnd);
    pending_.erase(0, headEnd + 4);
    if (head.size() < 12) throw std::runtime_error("bad reply");
    const int status = std::stoi(head.substr(9, 3));
    length = 0;
    for (std::size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
      if (strncasecmp(head.c_str() + at + 2, "content-length:", 15) == 0)
        length = std::stoull(head.substr(at + 17));
    }
    return status;
  }

  void readSome() {
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) throw std::runtime_error("connection closed before a reply");
    pending_.append(chunk, static_cast<std::size_t>(n));
  }

  std::uint16_t port_;
  int fd_ = -1;
  std::string pending_;
  char chunk_[1 << 16];
};

}  // namespace rec::bench
