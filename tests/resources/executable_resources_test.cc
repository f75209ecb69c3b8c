// The resources as the built tssl16 executable carries them, read from the
// file without running it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "server/interface/tessel_interface.hpp"
#include "server/resources/resource_reader.hpp"
#include "server/resources/resource_section.hpp"
#include "server/resources/server_resources.hpp"
#include "server/resources/typelib_loader.hpp"
#include "server/resources/version_block.hpp"

namespace tessel::resources {
namespace {

// Checks the resource lookup against the executable at a path fixed by the build. The expected
// values come from the same section and type library linked into this test, so the file's contents
// are compared with what the code generates now. FindResource works on bytes already in memory,
// which lets the damage test pass it shortened and altered copies; ReadResource starts from a
// path.
const std::filesystem::path kExecutable = TESSEL_TSSL16_PATH;

TEST(ExecutableResources, EachResourceReadsBackByteForByte) {
  const Bytes expected_blob = ServerResourceSection();
  const std::vector<ResourceEntry> expected = ParseResourceSection(expected_blob);
  const Bytes file = ReadExecutableFile(kExecutable);
  for (const ResourceEntry& e : expected) {
    const ByteView got = FindResource(file, e.type, e.id);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), e.bytes.begin(), e.bytes.end()))
        << e.type << " " << e.id;
  }
  // The loop above passes without checking anything if the parsed list is empty, so these five
  // types are also looked up by name.
  for (std::string_view type :
       {kTypeVersion, kTypeGroupIcon, kTypeIcon, kTypeTypeLib, kTypeInterfaceId}) {
    EXPECT_NO_THROW(FindResource(file, type, kServerResourceId)) << type;
  }
}

TEST(ExecutableResources, VersionBlockAndInterfaceIdAsRead) {
  const Bytes version = ReadResource(kExecutable, kTypeVersion, kServerResourceId);
  const VersionInfo info = DecodeVersionBlock(version);
  ASSERT_NE(info.Find("040904E4", "ProductName"), nullptr);
  EXPECT_EQ(*info.Find("040904E4", "ProductName"), "Tessel Ole Server");
  EXPECT_EQ(*info.Find("040904E4", "OriginalFilename"), "TSSL16.EXE");
  // The high half is 1 and the low half 0, which is file version 1.0.
  EXPECT_EQ(info.fixed.file_version_ms, 0x00010000u);

  const Bytes iid = ReadResource(kExecutable, kTypeInterfaceId, kServerResourceId);
  ASSERT_EQ(iid.size(), 32u);
  // The first four bytes hold 16, the interface id follows from byte 4 to byte 19, and the
  // remaining 12 of the 32 bytes are zero.
  EXPECT_EQ(ReadU32(iid, 0, ""), 16u);
  EXPECT_EQ(ReadU32(iid, 4, ""), server::kInterfaceId.data1);
  EXPECT_TRUE(std::all_of(iid.begin() + 20, iid.end(), [](std::byte b) { return b == std::byte{0}; }));
}

TEST(ExecutableResources, TypeLibraryLoaderReadsTheExecutable) {
  EXPECT_EQ(LoadTypeLibraryFromExecutable(kExecutable), server::TesselTypeLibrary());
}

// A damaged copy of the executable: cut short, or with the section's bytes
// changed, must give a reasoned error.
TEST(ExecutableResources, DamagedCopiesAreRefused) {
  const Bytes file = ReadExecutableFile(kExecutable);
  const Bytes section = ServerResourceSection();
  // Finds the section by its contents, so the test needs no knowledge of the executable's layout.
  // Without the check on the next line, a failed search would make the offset equal to the file
  // size and the damage below would fall outside the buffer.
  const auto at = std::search(file.begin(), file.end(), section.begin(), section.end());
  ASSERT_NE(at, file.end());
  const size_t section_offset = static_cast<size_t>(at - file.begin());

  // Cut within the section, and just before the section header table at the end.
  for (size_t cut : {section_offset + 20, section_offset + section.size() - 1, file.size() - 1}) {
    EXPECT_THROW(FindResource(ByteView(file).first(cut), kTypeTypeLib, 1), ResourceError) << cut;
  }
  Bytes bad_magic = file;
  bad_magic[section_offset] = std::byte{'X'};
  EXPECT_THROW(FindResource(bad_magic, kTypeTypeLib, 1), ResourceError);
  Bytes bad_size = file;  // the first entry's size, now past the section's end
  EncodeFixed32(bad_size.data() + section_offset + kHeaderSize + 24, 0x7FFFFFFF);
  EXPECT_THROW(FindResource(bad_size, kTypeVersion, 1), ResourceError);

  const std::filesystem::path missing = ::testing::TempDir() + "/no-such-executable";
  EXPECT_THROW(ReadResource(missing, kTypeTypeLib, 1), ResourceError);
}

}  // namespace
}  // namespace tessel::resources
