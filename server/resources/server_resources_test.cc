/*
 * Checks the server's resources as a reader meets them: the interface id's byte layout, the
 * version block after encoding and decoding, and the finished section with entries looked up by
 * type and id. Many expected numbers are written out rather than taken from the constants, so an
 * accidental change to a constant shows up here.
 */
#include "server/resources/server_resources.hpp"

#include <gtest/gtest.h>

#include "automation/dispatch/typelib_format.hpp"
#include "server/interface/tessel_interface.hpp"
#include "server/resources/icon.hpp"
#include "server/resources/resource_section.hpp"

namespace tessel::resources {
namespace {

TEST(ServerResources, InterfaceIdResourceIsLengthIdentifierAndZeros) {
  // The bytes of the first three fields all differ, so a wrong byte order would show: 0x01234567
  // is stored as 67 45 23 01 and 0x89AB as AB 89, while the last eight bytes keep their order.
  // With the length and twelve zeros that makes 32 bytes.
  const Guid iid{0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
  const Bytes expected = {
      std::byte{0x10}, std::byte{0},    std::byte{0},    std::byte{0},     // length 16
      std::byte{0x67}, std::byte{0x45}, std::byte{0x23}, std::byte{0x01},  // data1
      std::byte{0xAB}, std::byte{0x89}, std::byte{0xEF}, std::byte{0xCD},  // data2, data3
      std::byte{1},    std::byte{2},    std::byte{3},    std::byte{4},
      std::byte{5},    std::byte{6},    std::byte{7},    std::byte{8},
      std::byte{0},    std::byte{0},    std::byte{0},    std::byte{0},
      std::byte{0},    std::byte{0},    std::byte{0},    std::byte{0},
      std::byte{0},    std::byte{0},    std::byte{0},    std::byte{0},
  };
  EXPECT_EQ(InterfaceIdResource(iid), expected);
}

TEST(ServerResources, VersionBlockHoldsEveryEntry) {
  // Going through the encoder and decoder tests the stored form, not just the struct that was
  // filled in.
  const VersionInfo info = DecodeVersionBlock(EncodeVersionBlock(ServerVersionInfo()));
  EXPECT_EQ(info.fixed.file_version_ms, 0x00010000u);
  EXPECT_EQ(info.fixed.file_version_ls, 0u);
  EXPECT_EQ(info.fixed.product_version_ms, 0x00010000u);
  EXPECT_EQ(info.fixed.product_version_ls, 0u);
  EXPECT_EQ(info.fixed.flags_mask, 0u);
  EXPECT_EQ(info.fixed.flags, 0u);
  EXPECT_EQ(info.fixed.os, 0x00010001u);
  EXPECT_EQ(info.fixed.file_type, 1u);
  EXPECT_EQ(info.fixed.file_subtype, 0u);
  // ServerVersionInfo does not set the file date, so both words keep their default of 0.
  EXPECT_EQ(info.fixed.date_ms, 0u);
  EXPECT_EQ(info.fixed.date_ls, 0u);
  // ASSERT ends the test on a mismatch, because the next line indexes the table.
  ASSERT_EQ(info.string_tables.size(), 1u);
  EXPECT_EQ(info.string_tables[0].key, "040904E4");
  const std::pair<const char*, const char*> expected[] = {
      {"FileVersion", "1.00"},           {"ProductVersion", "1.00"},
      {"ProductName", "Tessel Ole Server"}, {"InternalName", "TSSL16"},
      {"OriginalFilename", "TSSL16.EXE"}, {"OLESelfRegister", ""},
  };
  // OLESelfRegister has an empty text, so presence is judged by the pointer and the text is
  // compared separately.
  for (const auto& [key, value] : expected) {
    const std::string* found = info.Find("040904E4", key);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(*found, value) << key;
  }
  // For these two, any text will do as long as it is there, so their wording can change without
  // touching the test.
  for (const char* key : {"CompanyName", "LegalCopyright"}) {
    const std::string* found = info.Find("040904E4", key);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_FALSE(found->empty()) << key;
  }
  ASSERT_EQ(info.translations.size(), 1u);
  EXPECT_EQ(info.translations[0], (std::pair<uint16_t, uint16_t>{0x0409, 1252}));
}

TEST(ServerResources, SectionHoldsEachResourceOnce) {
  const Bytes blob = ServerResourceSection();
  const std::vector<ResourceEntry> entries = ParseResourceSection(blob);
  ASSERT_EQ(entries.size(), 5u);

  const ByteView group = FindResourceInSection(blob, kTypeGroupIcon, 1);
  const std::vector<IconGroupEntry> icons = DecodeIconGroup(group);
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0], (IconGroupEntry{32, 32, 16, 1, 4, 744, 1}));
  // Follows the icon id held in the group to the image itself; its length must equal the 744 the
  // group records.
  EXPECT_EQ(FindResourceInSection(blob, kTypeIcon, icons[0].icon_id).size(), 744u);

  const ByteView iid = FindResourceInSection(blob, kTypeInterfaceId, 1);
  EXPECT_EQ(Bytes(iid.begin(), iid.end()), InterfaceIdResource(server::kInterfaceId));

  const ByteView typelib = FindResourceInSection(blob, kTypeTypeLib, 1);
  EXPECT_EQ(Bytes(typelib.begin(), typelib.end()), server::TesselTypeLibraryBytes());
  // The line above shows the library was stored unaltered; this one shows that the stored form
  // loads back to an equal library.
  EXPECT_EQ(dispatch::LoadTypeLibrary(typelib), server::TesselTypeLibrary());
}

}  // namespace
}  // namespace tessel::resources
