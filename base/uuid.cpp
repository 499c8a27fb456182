#include "base/uuid.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>

namespace rec {
namespace {

// 100 ns steps from 1582-10-15 (the Gregorian reform) to 1970-01-01.
constexpr std::uint64_t kGregorianToUnix = 0x01B21DD213814000ULL;

struct IdSource {
  std::mutex mutex;
  std::uint64_t last = 0;
  std::uint16_t clockSeq = 0;
  std::uint64_t node = 0;

  IdSource() {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    std::mt19937_64 random(seed);
    clockSeq = static_cast<std::uint16_t>(random() & 0x3FFF);
    // The multicast bit marks the node as random, never a hardware address.
    node = (random() & 0xFFFFFFFFFFFFULL) | 0x010000000000ULL;
  }

  std::uint64_t nextTimestamp() {
    using namespace std::chrono;
    const auto since = system_clock::now().time_since_epoch();
    const auto steps = duration_cast<duration<std::int64_t, std::ratio<1, 10'000'000>>>(since).count();
    std::uint64_t ts = (static_cast<std::uint64_t>(steps) + kGregorianToUnix) & 0x0FFFFFFFFFFFFFFFULL;
    // Same tick or a clock stepped back: move on from the last one so no id repeats.
    if (ts <= last) ts = last + 1;
    last = ts;
    return ts;
  }
};

IdSource& idSource() {
  static IdSource source;
  return source;
}

void appendHex(char*& out, std::uint64_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = digits - 1; i >= 0; --i) *out++ = kHex[(value >> (4 * i)) & 15];
}

}  // namespace

std::string getNewId() {
  IdSource& source = idSource();
  std::uint64_t ts;
  std::uint16_t clockSeq;
  std::uint64_t node;
  {
    std::lock_guard<std::mutex> guard(source.mutex);
    ts = source.nextTimestamp();
    clockSeq = source.clockSeq;
    node = source.node;
  }
  const std::uint64_t timeLow = ts & 0xFFFFFFFFULL;
  const std::uint64_t timeMid = (ts >> 32) & 0xFFFF;
  const std::uint64_t timeHiAndVersion = ((ts >> 48) & 0x0FFF) | 0x1000;
  const std::uint64_t clockSeqAndVariant = (clockSeq & 0x3FFF) | 0x8000;

  char buf[36];
  char* out = buf;
  appendHex(out, timeLow, 8);
  *out++ = '-';
  appendHex(out, timeMid, 4);
  *out++ = '-';
  appendHex(out, timeHiAndVersion, 4);
  *out++ = '-';
  appendHex(out, clockSeqAndVariant, 4);
  *out++ = '-';
  appendHex(out, node, 12);
  return std::string(buf, sizeof buf);
}

}  // namespace rec
