#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "base/framed_records.h"

namespace rec {
namespace {

std::string framed(const std::vector<std::string_view>& pieces) {
  std::string out = frameHeader(pieces);
  for (const auto p : pieces) out.append(p);
  return out;
}

TEST(FramedRecords, RecordsReadBackAsWrittenUpToTheFirstThatIsNotWhole) {
  const std::string binary("a\0b\xff", 4);
  const std::string file = std::string(kFramedFileHead) + framed({"first"}) + framed({}) + framed({"sec", "ond"}) +
                           framed({binary});
  const FramedRecords whole = readFramedRecords(file);
  ASSERT_EQ(whole.payloads.size(), 4u);
  EXPECT_EQ(whole.payloads[0], "first");
  EXPECT_EQ(whole.payloads[1], "");
  EXPECT_EQ(whole.payloads[2], "second");
  EXPECT_EQ(whole.payloads[3], binary);
  EXPECT_EQ(whole.goodLength, file.size());

  // Cut at every byte of the last record, or any of its bytes changed: the three before.
  const std::size_t last = file.size() - kFrameHeaderSize - binary.size();
  for (std::size_t cut = last; cut < file.size(); ++cut) {
    const FramedRecords read = readFramedRecords(std::string_view(file).substr(0, cut));
    EXPECT_EQ(read.payloads.size(), 3u) << cut;
    EXPECT_EQ(read.goodLength, last) << cut;
    std::string flipped = file;
    flipped[cut] = static_cast<char>(flipped[cut] ^ 0x20);
    EXPECT_EQ(readFramedRecords(flipped).payloads.size(), 3u) << cut;
  }
  // Zeros where a record should be (a file extended but not written at a power cut).
  EXPECT_EQ(readFramedRecords(std::string(kFramedFileHead) + std::string(64, '\0')).goodLength, kFramedFileHead.size());
}

// The header of both builds alike: the length, then CRC-32 over the length and payload,
// little endian (a journal moves between them).
TEST(FramedRecords, TheHeaderIsTheSameOnEveryBuild) {
  EXPECT_EQ(frameHeader({"1234", "56789"}), std::string("RJ\x09\0\0\0\xe2\x61\x1c\xa5", 10));
}

TEST(FramedRecords, ABeginningThatIsNoJournalIsRefusedAndAHeadCutShortIsEmpty) {
  for (const std::string bad : {"x", "recorder journal 2\n", "{\"text\": 1}"}) {
    EXPECT_THROW(readFramedRecords(bad), std::runtime_error) << bad;
  }
  for (std::size_t cut = 0; cut <= kFramedFileHead.size(); ++cut) {
    const FramedRecords read = readFramedRecords(kFramedFileHead.substr(0, cut));
    EXPECT_TRUE(read.payloads.empty());
    EXPECT_EQ(read.goodLength, cut == kFramedFileHead.size() ? cut : 0u);
  }
}

}  // namespace
}  // namespace rec
