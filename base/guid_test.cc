#include "base/guid.hpp"

#include <gtest/gtest.h>

#include <array>

namespace tessel {
namespace {

constexpr Guid kProbe{0xCAFEF00D, 0xBEEF, 0x0001, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(GuidText, FormatsAndParsesTheBracedForm) {
  EXPECT_EQ(ToString(kProbe), "{CAFEF00D-BEEF-0001-0102-030405060708}");
  EXPECT_EQ(ParseGuid("{CAFEF00D-BEEF-0001-0102-030405060708}"), kProbe);
  EXPECT_EQ(ParseGuid("cafef00d-beef-0001-0102-030405060708"), kProbe);
  for (const char* bad : {"", "{CAFEF00D-BEEF-0001-0102-030405060708", "CAFEF00D-BEEF-0001-0102-03040506070",
                          "CAFEF00DXBEEF-0001-0102-030405060708", "CAFEF00D-BEEF-0001-0102-03040506070G",
                          "{CAFEF00D-BEEF-0001-0102-030405060708}x"}) {
    EXPECT_EQ(ParseGuid(bad), std::nullopt) << bad;
  }
}

// The byte form is the in-memory layout of the automation identifier: the
// first three parts byte-swapped against the text form, the last eight bytes
// as written.
TEST(GuidBytes, InMemoryOrderAndBack) {
  const Guid id{0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};
  const std::array<uint8_t, kGuidSize> expected = {0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x88, 0x77,
                                                   0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00};
  Bytes out = ToBytes("x");
  PutGuid(out, id);
  ASSERT_EQ(out.size(), 1 + kGuidSize);
  EXPECT_EQ(out[0], std::byte{'x'});
  for (size_t i = 0; i < kGuidSize; ++i) {
    EXPECT_EQ(static_cast<uint8_t>(out[1 + i]), expected[i]) << "byte " << i;
  }
  EXPECT_EQ(DecodeGuid(out.data() + 1), id);
}

}  // namespace
}  // namespace tessel
