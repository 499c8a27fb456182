#pragma once
// The floor of a reply's transfer: the time to copy the same number of bytes from one
// thread's buffer to another's through a loopback TCP connection, read as BenchClient
// reads a body (64 KB at a time, dropped).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/bench_stats.h"

namespace rec::bench {

inline double loopbackCopySeconds(std::size_t bytes) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("loopback floor: no listening socket");
  // The sender's buffer is as large as the reply and touched beforehand, as a reply is.
  std::string source(bytes, 'x');
  std::thread sender([&] {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    char go;
    if (::recv(fd, &go, 1, 0) == 1) {
      for (std::size_t sent = 0; sent < bytes;) {
        const ssize_t n = ::send(fd, source.data() + sent, bytes - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
    }
    ::close(fd);
  });
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    sender.join();
    throw std::runtime_error("loopback floor: connect failed");
  }
  static char chunk[1 << 16];
  const auto start = Clock::now();
  ::send(fd, "g", 1, MSG_NOSIGNAL);
  std::size_t got = 0;
  while (got < bytes) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  const double seconds = secondsSince(start);
  ::close(fd);
  sender.join();
  ::close(listener);
  if (got != bytes) throw std::runtime_error("loopback floor: short transfer");
  return seconds;
}

}  // namespace rec::bench
