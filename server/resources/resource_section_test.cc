/*
 * Checks the resource blob from both sides: the bytes the writer lays down, lookup by type and id,
 * and refusal of bad names, duplicates and damaged input. TwoEntryBlob feeds the layout, lookup,
 * truncation and corruption tests, and the corruption table's offsets are worked out from its
 * three entries, so a change to that blob means rechecking the table. The blob is 124 bytes long:
 * header and directory up to 112, then data at 112, 116 and 124.
 */
#include "server/resources/resource_section.hpp"

#include <gtest/gtest.h>

namespace tessel::resources {
namespace {

Bytes Text(std::string_view s) { return ToBytes(s); }

Bytes TwoEntryBlob() {
  ResourceSectionWriter w;
  w.Add("ALPHA", 1, Text("abc"));       // 3 bytes: the next one must be realigned
  w.Add("ALPHA", 2, Text("defgh"));
  w.Add("BETA_LONG_NAME1", 1, Text(""));  // 15 characters, the most that fit
  return w.Finish();
}

TEST(ResourceSection, WritesTheDocumentedLayout) {
  const Bytes blob = TwoEntryBlob();
  // "abc" padded to 4, "defgh" padded to 8 since the empty third one starts
  // on a boundary too.
  ASSERT_EQ(blob.size(), kHeaderSize + 3 * kEntrySize + 4 + 8);
  EXPECT_EQ(Bytes(blob.begin(), blob.begin() + 8), Text(std::string_view("TSLRSRC\0", 8)));
  EXPECT_EQ(ReadU32(blob, 8, ""), kFormatVersion);
  EXPECT_EQ(ReadU32(blob, 12, ""), 3u);
  // The second directory entry starts at 16 + 32 = 48, and the additions below are field offsets
  // within it. Its data offset is 112 + 4 = 116, not the 115 where "abc" ends.
  const uint64_t second = kHeaderSize + kEntrySize;
  EXPECT_EQ(ReadU32(blob, second + 16, ""), 2u);                                // id
  EXPECT_EQ(ReadU32(blob, second + 20, ""), kHeaderSize + 3 * kEntrySize + 4);  // aligned
  EXPECT_EQ(ReadU32(blob, second + 24, ""), 5u);
  EXPECT_EQ(ReadU32(blob, second + 28, ""), 0u);
}

TEST(ResourceSection, FindsByTypeAndId) {
  const Bytes blob = TwoEntryBlob();
  const ByteView one = FindResourceInSection(blob, "ALPHA", 1);
  const ByteView two = FindResourceInSection(blob, "ALPHA", 2);
  EXPECT_EQ(Bytes(one.begin(), one.end()), Text("abc"));
  EXPECT_EQ(Bytes(two.begin(), two.end()), Text("defgh"));
  // An empty resource is found and gives an empty view; absence is told by the exception alone.
  EXPECT_TRUE(FindResourceInSection(blob, "BETA_LONG_NAME1", 1).empty());
  EXPECT_THROW(FindResourceInSection(blob, "ALPHA", 3), ResourceError);
  EXPECT_THROW(FindResourceInSection(blob, "alpha", 1), ResourceError);  // names are exact
  EXPECT_THROW(FindResourceInSection(blob, "ALPH", 1), ResourceError);
}

TEST(ResourceSection, WriterRefusesNamesThatDoNotFitAndDuplicates) {
  ResourceSectionWriter w;
  EXPECT_THROW(w.Add("", 1, {}), ResourceError);
  EXPECT_THROW(w.Add("SIXTEEN_CHARS_XX", 1, {}), ResourceError);
  EXPECT_THROW(w.Add(std::string_view("A\0B", 3), 1, {}), ResourceError);
  w.Add("A", 1, {});
  EXPECT_THROW(w.Add("A", 1, {}), ResourceError);
}

TEST(ResourceSection, EveryTruncationIsRefused) {
  const Bytes blob = TwoEntryBlob();
  // At lengths 121 to 123 both texts still fit and only the empty third resource, at offset 124,
  // lies beyond the end, so an offset has to be checked even when the size is 0.
  for (size_t n = 0; n < blob.size(); ++n) {
    EXPECT_THROW(ParseResourceSection(ByteView(blob).first(n)), ResourceError) << "length " << n;
  }
  EXPECT_EQ(ParseResourceSection(blob).size(), 3u);
}

// One corruption of the two-entry blob: a 32-bit value written at an offset.
struct Corruption {
  const char* what;
  size_t offset;
  uint32_t value;
};

// A count of 4 needs a directory up to 144 in a 124-byte blob, and offset 8 is below the
// directory's end at 112. The magic's bytes become TLSR in place of TSLR. The case with no NUL
// replaces the last four bytes of the third name, its NUL included; the empty name comes from
// zeroing the first four bytes of the first.
const Corruption kCorruptions[] = {
    {"magic", 0, 0x52534C54},
    {"format version", 8, 2},
    {"count beyond the data", 12, 4},
    {"huge count", 12, 0xFFFFFFFF},
    {"offset inside the directory", kHeaderSize + 20, 8},
    {"offset beyond the end", kHeaderSize + 20, 0xFFFFFFF0},
    {"size beyond the end", kHeaderSize + 24, 100},
    {"size that wraps", kHeaderSize + 24, 0xFFFFFFFF},
    {"type name with no NUL", kHeaderSize + 2 * kEntrySize + 12, 0x41414141},
    {"empty type name", kHeaderSize, 0},
};

TEST(ResourceSection, CorruptedFieldsAreRefused) {
  for (const Corruption& c : kCorruptions) {
    // A fresh blob each time, so that one corruption cannot mask the next.
    Bytes blob = TwoEntryBlob();
    EncodeFixed32(blob.data() + c.offset, static_cast<int32_t>(c.value));
    EXPECT_THROW(ParseResourceSection(blob), ResourceError) << c.what;
  }
}

}  // namespace
}  // namespace tessel::resources
