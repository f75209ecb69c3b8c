/*
 * Checks the version block's encoder against its documented layout and the decoder against
 * truncated and corrupted input, with a round trip to join the two. Small supplies the input for
 * all of these except the last corruption, which is built by hand.
 */
#include "server/resources/version_block.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessel::resources {
namespace {

VersionInfo Small() {
  VersionInfo info;
  info.fixed.file_version_ms = 0x00020001;
  info.fixed.os = kOsDosWindows16;
  info.fixed.file_type = kFileTypeApplication;
  // The entry "A" is 11 bytes long, so the one after it needs a byte of padding; "Empty" covers a
  // text that is only its NUL.
  info.string_tables.push_back({"040904E4", {{"A", "xy"}, {"Empty", ""}}});
  info.translations.emplace_back(0x0409, 1252);
  return info;
}

Bytes Hex(std::initializer_list<int> v) {
  Bytes out;
  for (int b : v) out.push_back(static_cast<std::byte>(b));
  return out;
}

TEST(VersionBlock, EncodesTheDocumentedLayout) {
  const Bytes bytes = EncodeVersionBlock(Small());
  // Root: size, value size 52, "VS_VERSION_INFO" and its NUL (16 bytes, so
  // the value starts at 20 with no padding).
  EXPECT_EQ(ReadU16(bytes, 0, ""), bytes.size());
  EXPECT_EQ(ReadU16(bytes, 2, ""), kFixedInfoSize);
  EXPECT_EQ(ReadU32(bytes, 20, ""), kFixedInfoSignature);
  EXPECT_EQ(ReadU32(bytes, 24, ""), kFixedInfoStructVersion);
  EXPECT_EQ(ReadU32(bytes, 28, ""), 0x00020001u);
  // The operating system word is at offset 32 of the fixed part, which itself starts at 20.
  EXPECT_EQ(ReadU32(bytes, 20 + 32, ""), kOsDosWindows16);
  // The string entry "A" = "xy": size 4 + 2 ("A\0") + 2 padding + 3 ("xy\0").
  const Bytes entry = Hex({0x0B, 0x00, 0x03, 0x00, 'A', 0, 0, 0, 'x', 'y', 0});
  // Searched for, so that the test need not know where the blocks before it end; its alignment is
  // checked separately.
  const auto found = std::search(bytes.begin(), bytes.end(), entry.begin(), entry.end());
  EXPECT_NE(found, bytes.end());
  EXPECT_EQ((found - bytes.begin()) % 4, 0);
  // The translation: 0x0409, 1252 (0x04E4).
  const Bytes translation = Hex({0x09, 0x04, 0xE4, 0x04});
  // The translation pairs are encoded last and nothing pads the end, so they are the final four
  // bytes.
  EXPECT_TRUE(std::equal(bytes.end() - 4, bytes.end(), translation.begin()));
}

TEST(VersionBlock, RoundTrips) {
  EXPECT_EQ(DecodeVersionBlock(EncodeVersionBlock(Small())), Small());
  const VersionInfo info = DecodeVersionBlock(EncodeVersionBlock(Small()));
  ASSERT_NE(info.Find("040904E4", "Empty"), nullptr);
  EXPECT_EQ(*info.Find("040904E4", "Empty"), "");
  EXPECT_EQ(info.Find("040904E4", "Absent"), nullptr);
  EXPECT_EQ(info.Find("040904B0", "A"), nullptr);
}

TEST(VersionBlock, EveryTruncationIsRefused) {
  const Bytes bytes = EncodeVersionBlock(Small());
  // Below 4 bytes the root's header cannot be read; from 4 on, the size it states exceeds the
  // bytes left.
  for (size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_THROW(DecodeVersionBlock(ByteView(bytes).first(n)), ResourceError) << "length " << n;
  }
}

TEST(VersionBlock, CorruptedBlocksAreRefused) {
  const Bytes good = EncodeVersionBlock(Small());
  struct Case {
    const char* what;
    size_t offset;
    uint16_t value;  // written little-endian at offset
  };
  // Every refusal is a ResourceError, whichever check raises it. A value size of 48 leaves the
  // last fixed word, 0, to be read as a child's header, and a child of size 0 is refused. Writing
  // 'X' as 16 bits also puts a NUL after it, so the root key becomes "X".
  const Case cases[] = {
      {"root size too small", 0, 3},
      {"root size beyond the data", 0, 0xFFFF},
      {"value beyond the block", 2, 0x7FFF},
      {"fixed part of the wrong size", 2, 48},
      {"bad root key", 4, 'X'},
      {"bad signature", 20, 0},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    EncodeFixed16(b.data() + c.offset, static_cast<int16_t>(c.value));
    EXPECT_THROW(DecodeVersionBlock(b), ResourceError) << c.what;
  }
  // A key that runs to the end of its block: every byte after the key's
  // start made non-zero.
  Bytes no_nul(24, std::byte{'K'});
  // Size 24 covers the whole buffer and the value size is 0, so the search for the key's NUL runs
  // from 4 to the end and finds none.
  EncodeFixed16(no_nul.data(), 24);
  EncodeFixed16(no_nul.data() + 2, 0);
  EXPECT_THROW(DecodeVersionBlock(no_nul), ResourceError);
}

}  // namespace
}  // namespace tessel::resources
