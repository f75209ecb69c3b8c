/*
 * Checks the generated icon image against its documented byte offsets, and the icon group codec by
 * a round trip and by damaged input.
 */
#include "server/resources/icon.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tessel::resources {
namespace {

TEST(Icon, ImageIsA32By32SixteenColourBitmapWithItsMask) {
  const Bytes image = ServerIconImage();
  // 40 header + 64 palette + 512 pixel + 128 mask bytes. Asserted first because the loop below
  // indexes the image directly.
  ASSERT_EQ(image.size(), 744u);
  EXPECT_EQ(ReadU32(image, 0, ""), 40u);   // header size
  EXPECT_EQ(ReadU32(image, 4, ""), 32u);   // width
  EXPECT_EQ(ReadU32(image, 8, ""), 64u);   // height: picture and mask
  EXPECT_EQ(ReadU16(image, 12, ""), 1u);   // planes
  EXPECT_EQ(ReadU16(image, 14, ""), 4u);   // bits per pixel
  EXPECT_EQ(ReadU32(image, 16, ""), 0u);   // no compression
  EXPECT_EQ(ReadU32(image, 20, ""), 640u);
  EXPECT_EQ(ReadU32(image, 32, ""), 16u);  // colours used
  // The picture uses more than one colour and only palette entries.
  std::set<int> used;
  // The pixel bytes alone, between palette and mask; each holds two palette indices, one per half.
  for (size_t i = 104; i < 616; ++i) {
    used.insert(static_cast<int>(image[i]) >> 4);
    used.insert(static_cast<int>(image[i]) & 15);
  }
  EXPECT_GT(used.size(), 1u);
}

TEST(Icon, GroupRoundTripsAndRefusesMalformedBytes) {
  const std::vector<IconGroupEntry> entries = {{32, 32, 16, 1, 4, 744, 1}};
  const Bytes group = EncodeIconGroup(entries);
  EXPECT_EQ(group.size(), kIconGroupHeaderSize + kIconGroupEntrySize);
  EXPECT_EQ(DecodeIconGroup(group), entries);
  // Lengths below 6 fail while reading the header, and 6 to 19 fail the size check.
  for (size_t n = 0; n < group.size(); ++n) {
    EXPECT_THROW(DecodeIconGroup(ByteView(group).first(n)), ResourceError) << n;
  }
  Bytes wrong_type = group;
  wrong_type[2] = std::byte{2};
  EXPECT_THROW(DecodeIconGroup(wrong_type), ResourceError);
  Bytes wrong_count = group;
  // Two entries would need 34 bytes, but the group has 20.
  wrong_count[4] = std::byte{2};
  EXPECT_THROW(DecodeIconGroup(wrong_count), ResourceError);
}

}  // namespace
}  // namespace tessel::resources
