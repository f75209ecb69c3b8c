/*
 * Pins the header format from both sides: a catalogue must encode to known bytes, and known bytes
 * must decode to known entries and offsets. The City/Age table is the shared sample, written out
 * as a literal so that an error made alike in encoder and decoder still shows. The other tests
 * cover the edges: names of full width, blank or with outer spaces, an entry that was never filled
 * in, and types and lengths that no check has passed.
 */
#include "engine/catalogue/header.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/catalogue/layout.hpp"

namespace tessel {
namespace {

// Takes the size explicitly, so zero bytes in the header do not end the text.
std::string AsText(const std::vector<std::byte>& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}
// Returns a view into s, so the string must outlive the result.
std::span<const std::byte> AsBytes(const std::string& s) {
  return std::as_bytes(std::span(s.data(), s.size()));
}

// Entries are numbered from 1. Deleted is left out of the list, since EncodeHeader writes that
// descriptor itself.
Catalogue Definition(std::initializer_list<FieldDef> fields) {
  Catalogue defs;
  defs.Reset(static_cast<int32_t>(fields.size()));
  int32_t i = 1;
  for (const FieldDef& f : fields) defs[i++] = f;
  return defs;
}

// The City/Age table, byte for byte.
const std::string kCityAge = std::string("\x03\x00", 2) +
                             "Deleted                  " + std::string("\x03\x00\x00\x00", 4) +
                             "City                     " + std::string("\x0A\x00\x1E\x00", 4) +
                             "Age                      " + std::string("\x03\x00\x00\x00", 4);

TEST(Header, CityAgeHeaderIsTheseEightyNineBytes) {
  // 2 + 3 * 29 = 89. The explicit lengths in the literal keep its zero bytes, at which a plain
  // literal would be cut off.
  ASSERT_EQ(kCityAge.size(), 89u);
  const Catalogue defs =
      Definition({{FixedName("City"), kTypeText, 30, {}, 0}, {FixedName("Age"), kTypeInteger, 0, {}, 0}});
  EXPECT_EQ(AsText(EncodeHeader(defs)), kCityAge);
}

TEST(Header, CityAgeHeaderDecodesToTheOpenLayout) {
  const auto bytes = AsBytes(kCityAge);
  const int16_t n = DecodeCount(bytes.data());
  ASSERT_EQ(n, 3);
  Catalogue defs;
  // The catalogue needs its size first, because DecodeDescriptors takes the number of entries from
  // it.
  defs.Reset(n);
  const HeaderLayout layout = DecodeDescriptors(bytes.subspan(kCountSize), defs);
  EXPECT_EQ(layout.headerLen, 89);
  EXPECT_EQ(layout.recordLen, 34);
  struct Row {
    const char* name;
    int16_t type, length;
    int32_t offset;
  };
  // Deleted takes 2 bytes and City 30, so Age starts at 32 and ends the record at 34.
  const Row rows[] = {{"Deleted", 3, 0, 0}, {"City", 10, 30, 2}, {"Age", 3, 0, 32}};
  for (int32_t i = 1; i <= 3; ++i) {
    const Row& r = rows[i - 1];
    EXPECT_EQ(defs[i].Name, FixedName(r.name));
    EXPECT_EQ(defs[i].Type, r.type);
    EXPECT_EQ(defs[i].Length, r.length);
    EXPECT_EQ(defs[i].Offset, r.offset);
    EXPECT_TRUE(defs[i].Value.isEmpty());
  }
  EXPECT_TRUE(LayoutHolds(defs, layout.headerLen, layout.recordLen));
  // Written again, the catalogue's user entries give the same bytes.
  Catalogue user;
  user.Reset(2);
  // Entry 1 is left behind: copied along, Deleted would be written twice.
  user[1] = defs[2];
  user[2] = defs[3];
  EXPECT_EQ(AsText(EncodeHeader(user)), kCityAge);
}

TEST(Header, NamesFillTheirTwentyFiveBytesExactly) {
  const std::string full(25, 'N');
  std::vector<std::byte> d(kDescriptorSize);
  EncodeDescriptor(d.data(), full, kTypeText, 1);
  EXPECT_EQ(AsText(d), full + std::string("\x0A\x00\x01\x00", 4));

  // The buffer still holds the name of 25 N's, so this also shows that a blank name overwrites all
  // of it.
  EncodeDescriptor(d.data(), "", kTypeDate, 0);
  EXPECT_EQ(AsText(d).substr(0, 25), std::string(25, ' '));
}

TEST(Header, DecodingTrimsLeadingSpacesAndKeepsTheNameFixedWidth) {
  struct Case {
    std::string stored;
    std::string name;
  };
  // Inner spaces stay, a name of full width has nothing to trim, and an all-space name must come
  // back as 25 spaces.
  const Case cases[] = {
      {"  City                   ", "City                     "},
      {"City                     ", "City                     "},
      {"                         ", "                         "},
      {" Two Words               ", "Two Words                "},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRSTUVWXY"},
  };
  for (const Case& c : cases) {
    const std::string bytes = c.stored + std::string("\x03\x00\x00\x00", 4);
    FieldDef entry;
    DecodeDescriptor(AsBytes(bytes).data(), entry);
    EXPECT_EQ(entry.Name, c.name) << '"' << c.stored << '"';
  }
}

TEST(Header, AnEmptyDefinitionWritesDeletedAndOneBlankDescriptor) {
  Catalogue defs;
  // The one entry is left as Reset made it, and it is written with a blank name, type 0 and length
  // 0.
  defs.Reset(1);
  const std::string bytes = AsText(EncodeHeader(defs));
  ASSERT_EQ(bytes.size(), 2u + 2 * 29);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\x02\x00", 2));
  // The second descriptor starts at 2 + 29 = 31.
  EXPECT_EQ(bytes.substr(31), std::string(25, ' ') + std::string(4, '\0'));
}

TEST(Header, StoredValuesAreWrittenUncheckedAndReadBackAsStored) {
  // Whatever a catalogue holds goes to the file unchanged, negative lengths and
  // unknown types included; size 0 for unknown types, the length for text.
  const Catalogue defs = Definition({{FixedName("T"), kTypeText, -3, {}, 0},
                                     {FixedName("U"), 77, 500, {}, 0},
                                     {FixedName("C"), kTypeCurrency, 0, {}, 0}});
  const auto bytes = EncodeHeader(defs);
  Catalogue back;
  back.Reset(DecodeCount(bytes.data()));
  const HeaderLayout layout = DecodeDescriptors(std::span(bytes).subspan(kCountSize), back);
  // Indexes are one higher than in the definition, because Deleted now comes first.
  EXPECT_EQ(back[2].Length, -3);
  EXPECT_EQ(back[3].Type, 77);
  EXPECT_EQ(back[3].Length, 500);
  // Deleted moves the offset to 2, the text of length -3 to -1, and the unknown type adds nothing,
  // so C lies at -1. Its 8 bytes bring the record length to 7.
  EXPECT_EQ(back[4].Offset, 2 - 3 + 0);
  EXPECT_EQ(layout.recordLen, 2 - 3 + 0 + 8);
  EXPECT_EQ(layout.headerLen, HeaderLength(4));
}

}  // namespace
}  // namespace tessel
