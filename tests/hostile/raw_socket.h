#pragma once
// A bare loopback TCP connection for requests no well-behaved client would send:
// half-sent headers, bodies trickled in pieces, connections that never speak.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rec::test {

class RawSocket {
 public:
  // Connects to 127.0.0.1:port; ok() is false when that failed.
  explicit RawSocket(std::uint16_t port);
  ~RawSocket();
  RawSocket(RawSocket&& other) noexcept;
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;
  RawSocket& operator=(RawSocket&&) = delete;

  bool ok() const { return fd_ >= 0; }
  // False when the peer is gone (a reset counts; no SIGPIPE).
  bool send(std::string_view bytes);
  // Everything up to the end of the first reply's head and its Content-Length body, or
  // until the peer closes; nullopt when nothing came within `timeoutMs`.
  std::optional<std::string> readReply(int timeoutMs = 10000);
  // True once the peer has closed (or reset) the connection within `timeoutMs`; what
  // arrives before that is dropped.
  bool closedByPeer(int timeoutMs = 10000);
  void close();

 private:
  int fd_ = -1;
};

// The status code of a reply's first line, or 0.
int statusOf(const std::string& reply);

}  // namespace rec::test
