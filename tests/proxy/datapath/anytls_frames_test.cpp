#include "proxy/outbound/anytls_frames.h"

#include <gmock/gmock.h>

#include "base/encoding.h"
#include "support/expect.h"

namespace fenwa::proxy::anytls {
namespace {

using namespace std::string_literals;
using fenwa::testing::ErrorOf;
using fenwa::testing::Must;

std::string frame(Command command, uint32_t stream, std::string_view data = {}) {
  Buffer wire;
  AppendFrame(wire, command, stream, data);
  return std::string(wire.View());
}

// The frames of a session's bytes, with its padding taken out.
std::vector<std::string> framesOf(std::string_view wire) {
  std::vector<std::string> frames;
  while (!wire.empty()) {
    const auto next = Must(PeekFrame(wire));
    if (!next) throw std::runtime_error("a frame is cut short");
    if (next->Kind == Command::Waste) {
      EXPECT_EQ(next->Data, std::string(next->Data.size(), '\0'));
    } else {
      frames.emplace_back(wire.substr(0, next->Size));
    }
    wire.remove_prefix(next->Size);
  }
  return frames;
}

TEST(AnyTlsFrames, HaveTheDocumentedLayout) {
  EXPECT_EQ(HexEncode(Authentication("open-sesame", 3)),
            "d7ecdf25eaf3deba0f2628771dbdd22d4138ab6cf38f91ed02a2ca0dec7c8ab7"
            "0003000000");
  EXPECT_EQ(frame(Command::Push, 0x01020304, "hi"), "\x02\x01\x02\x03\x04\x00\x02hi"s);

  const std::string wire = frame(Command::SynAck, 7, "no route") + "\x02\x00";
  const Frame first = *Must(PeekFrame(wire));
  EXPECT_EQ(first.Kind, Command::SynAck);
  EXPECT_EQ(first.Stream, 7U);
  EXPECT_EQ(first.Data, "no route");
  EXPECT_EQ(first.Size, 15U);
  // Until a frame has arrived whole there is none, however much it claims.
  for (size_t size = 0; size < first.Size; ++size) EXPECT_FALSE(Must(PeekFrame(wire.substr(0, size))));
  EXPECT_FALSE(Must(PeekFrame("\x02\0\0\0\1\xff\xff"s + std::string(1000, 'x'))));

  EXPECT_EQ(ErrorOf(PeekFrame("\x0b\0\0\0\1\0\0"s)), "forged frame");
  EXPECT_EQ(ErrorOf(PeekFrame("HTTP/1.1 400 Bad Request\r\n")), "forged frame");
}

TEST(AnyTlsPadding, TheDefaultSchemeIsTheDocumentedOne) {
  const PaddingScheme& scheme = PaddingScheme::Default();
  EXPECT_EQ(scheme.Md5(), "75cff2ad89aadf5e257059ee571ebe11");
  EXPECT_EQ(scheme.AuthenticationPadding(), 30U);
  EXPECT_EQ(scheme.Stop(), 8U);
}

TEST(AnyTlsPadding, CutsAndPadsTheFirstWrites) {
  const PaddingScheme& scheme = PaddingScheme::Default();
  const std::string fin = frame(Command::Fin, 1);
  const std::string small = frame(Command::Syn, 1) + frame(Command::Push, 1, "\x03\x04site\x01\xbb");
  const std::string large = frame(Command::Push, 1, std::string(3000, 'x'));
  using Bounds = std::pair<size_t, size_t>;
  const struct {
    size_t Index;
    const std::string& Bytes;
    std::vector<Bounds> Writes;  // The bounds of each write's size; the last may fall short of its least.
    size_t Fewest;
  } cases[] = {
      {1, small, {{100, 400}}, 1},
      // "400-500,c,…": what fits the first part ends the write.
      {2, small, {{400, 500}}, 1},
      // What the parts leave over goes as it is.
      {2, large, {{400, 500}, {500, 1000}, {500, 1000}, {500, 1000}, {500, 1000}, {1, 3007 - 2400}}, 4},
      // "9-9,500-1000": no check between them, so the second part is sent as padding alone.
      {3, small, {{9, 9}, {500, 1000}}, 2},
      {3, fin, {{7, 7}, {500, 1000}}, 2},
      {8, large, {{3007, 3007}}, 1},
      {100, small, {{small.size(), small.size()}}, 1},
  };
  for (const auto& [index, bytes, bounds, fewest] : cases) {
    const std::vector<std::string> writes = scheme.Split(index, bytes);
    std::string joined;
    for (const std::string& write : writes) joined += write;
    EXPECT_EQ(framesOf(joined), framesOf(bytes)) << index;
    ASSERT_GE(writes.size(), fewest) << index;
    ASSERT_LE(writes.size(), bounds.size()) << index;
    for (size_t i = 0; i < writes.size(); ++i) {
      if (i + 1 < writes.size()) {
        EXPECT_GE(writes[i].size(), bounds[i].first) << index << " " << i;
      }
      EXPECT_LE(writes[i].size(), bounds[i].second) << index << " " << i;
    }
  }
}

TEST(AnyTlsPadding, ASchemeFromTheServerIsTakenWithinBounds) {
  const auto scheme = PaddingScheme::Parse("stop=3\r\n0=5-5\n2=20-20,c,40-40\nnote=ignored");
  ASSERT_TRUE(scheme);
  EXPECT_EQ(scheme->AuthenticationPadding(), 5U);
  EXPECT_EQ(scheme->Split(1, "abc"), std::vector<std::string>{"abc"});
  EXPECT_EQ(scheme->Split(2, "").size(), 1U);
  EXPECT_EQ(scheme->Split(2, "").front().size(), 20U);
  // Up to 64 KiB of padding a session, however it is spread; parts past the stop are never used.
  EXPECT_TRUE(PaddingScheme::Parse("stop=3\n0=1000\n1=30000-30000\n2=30000,c,3000\n3=65535"));

  for (const char* refused :
       {"0=30-30", "stop=8\n1=400-100", "stop=8\n1=100-70000", "stop=8\n0=10-10,20-20", "stop=100000",
        "stop=8\n1=x-y", "stop=3\n0=1000\n1=30000-30000\n2=30000,c,5000", "stop=256\n1=65535,65535\n2=65535",
        "stop=8\n1="
        "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,"
        "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1"}) {
    EXPECT_FALSE(PaddingScheme::Parse(refused)) << refused;
  }
}

}  // namespace
}  // namespace fenwa::proxy::anytls
