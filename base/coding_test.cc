#include "base/coding.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <cstdint>
#include <limits>
#include <vector>

namespace tessel {
namespace {

std::vector<std::byte> B(std::initializer_list<int> v) {
  std::vector<std::byte> out;
  for (int b : v) out.push_back(static_cast<std::byte>(b));
  return out;
}

// Writes the value at every offset of a buffer filled with a marker byte, and
// checks the bytes written, that nothing around them changed, and that the
// read at that offset gives the value back.
template <typename T, typename Enc, typename Dec>
void CheckEveryAlignment(T value, const std::vector<std::byte>& expected, Enc enc, Dec dec) {
  constexpr std::byte kMarker{0xA5};
  for (size_t at = 0; at < 8; ++at) {
    std::array<std::byte, 24> buf;
    buf.fill(kMarker);
    enc(buf.data() + at, value);
    for (size_t i = 0; i < buf.size(); ++i) {
      if (i >= at && i < at + expected.size()) {
        EXPECT_EQ(buf[i], expected[i - at]) << "byte " << i - at << " at offset " << at;
      } else {
        EXPECT_EQ(buf[i], kMarker) << "byte " << i << " outside the value, offset " << at;
      }
    }
    const T back = dec(buf.data() + at);
    EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << "offset " << at;
  }
}

TEST(ByteCodec, IntegersAreLittleEndianAtAnyAlignment) {
  const struct {
    int16_t v;
    std::vector<std::byte> bytes;
  } fixed16[] = {
      {0, B({0, 0})},
      {0x1234, B({0x34, 0x12})},
      {-1, B({0xFF, 0xFF})},
      {std::numeric_limits<int16_t>::min(), B({0x00, 0x80})},
      {-2, B({0xFE, 0xFF})},
  };
  for (const auto& c : fixed16) CheckEveryAlignment(c.v, c.bytes, EncodeFixed16, DecodeFixed16);

  const struct {
    int32_t v;
    std::vector<std::byte> bytes;
  } fixed32[] = {
      {0x12345678, B({0x78, 0x56, 0x34, 0x12})},
      {-1, B({0xFF, 0xFF, 0xFF, 0xFF})},
      {std::numeric_limits<int32_t>::min(), B({0, 0, 0, 0x80})},
      {0x000000FF, B({0xFF, 0, 0, 0})},
  };
  for (const auto& c : fixed32) CheckEveryAlignment(c.v, c.bytes, EncodeFixed32, DecodeFixed32);

  const struct {
    int64_t v;
    std::vector<std::byte> bytes;
  } fixed64[] = {
      {0x0102030405060708, B({8, 7, 6, 5, 4, 3, 2, 1})},
      {-2, B({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {std::numeric_limits<int64_t>::min(), B({0, 0, 0, 0, 0, 0, 0, 0x80})},
  };
  for (const auto& c : fixed64) CheckEveryAlignment(c.v, c.bytes, EncodeFixed64, DecodeFixed64);
}

TEST(ByteCodec, RealsKeepEveryBit) {
  CheckEveryAlignment(1.0f, B({0x00, 0x00, 0x80, 0x3F}), EncodeFloat, DecodeFloat);
  CheckEveryAlignment(-0.0f, B({0x00, 0x00, 0x00, 0x80}), EncodeFloat, DecodeFloat);
  CheckEveryAlignment(1.0, B({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}), EncodeDouble, DecodeDouble);
  CheckEveryAlignment(-0.0, B({0, 0, 0, 0, 0, 0, 0, 0x80}), EncodeDouble, DecodeDouble);
  // A NaN with a payload: a conversion through a floating-point register
  // would be allowed to quieten or drop it; the codec must not.
  const float nanf = std::bit_cast<float>(uint32_t{0x7F812345});
  CheckEveryAlignment(nanf, B({0x45, 0x23, 0x81, 0x7F}), EncodeFloat, DecodeFloat);
  const double nan = std::bit_cast<double>(uint64_t{0xFFF0000000000001});
  CheckEveryAlignment(nan, B({1, 0, 0, 0, 0, 0, 0xF0, 0xFF}), EncodeDouble, DecodeDouble);
}

}  // namespace
}  // namespace tessel
