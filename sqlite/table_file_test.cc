/*
 * Tests opening database files and naming their columns. Header builds the bytes of a file header,
 * the fixture writes them to a temporary folder, and TableFile then reads them from disk as it
 * would a real file.
 */
#include "sqlite/table_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/coding.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/catalogue/header.hpp"

namespace tessel::sql {
namespace {

namespace fs = std::filesystem;

struct Field {
  std::string name;
  int16_t type;
  int16_t length;
};

// Lays out the field count as 16 bits, then one descriptor per field in order. It does not check
// the fields, so the tests can also build headers that must be refused.
std::vector<std::byte> Header(const std::vector<Field>& fields) {
  std::vector<std::byte> out(static_cast<size_t>(HeaderLength(static_cast<int32_t>(fields.size()))));
  EncodeFixed16(out.data(), static_cast<int16_t>(fields.size()));
  for (size_t i = 0; i < fields.size(); ++i) {
    EncodeDescriptor(out.data() + kCountSize + i * kDescriptorSize, fields[i].name, fields[i].type,
                     fields[i].length);
  }
  return out;
}

class TableFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    dir_ = fs::temp_directory_path() / ("tessel_table_file_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::vector<std::byte>& bytes) {
    const fs::path p = dir_ / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a test opens the path.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }

  fs::path dir_;
};

TEST_F(TableFileTest, ReadsColumnsAndWholeRecords) {
  std::vector<std::byte> bytes = Header({{"Deleted", kTypeInteger, 0},
                                         {"City", kTypeText, 4},
                                         {"city", kTypeLong, 0},
                                         {"Caf\xe9", kTypeDate, 0}});
  const size_t header = bytes.size();
  // Records are 18 bytes: 2 for Deleted, 4 for City, 4 for the long and 8 for the date. The 5
  // bytes left over make no whole record and must not be counted.
  bytes.resize(header + 2 * 18 + 5, std::byte{0x41});  // two records and a torn tail
  TableFile file(Write("t.tdb", bytes));
  ASSERT_EQ(file.columns().size(), 4u);
  EXPECT_EQ(file.columns()[1].name, "City");
  EXPECT_EQ(file.columns()[2].name, "city_2");  // SQL names ignore letter case
  EXPECT_EQ(file.columns()[3].name, "Caf\xc3\xa9");
  EXPECT_EQ(file.columns()[3].offset, 10);
  EXPECT_EQ(file.recordLength(), 18);
  EXPECT_EQ(file.CountRecords(), 2);
  RecordBlocks blocks = file.Blocks(1, file.CountRecords());
  RecordBlocks::Block block;
  ASSERT_TRUE(blocks.Next(block));
  EXPECT_EQ(block.count, 2);
  EXPECT_EQ(block.stride, 18u);
  // Byte 35 is the last one of the second record, 2 * 18 - 1.
  EXPECT_EQ(block.data[35], std::byte{0x41});
  EXPECT_FALSE(blocks.Next(block));
}

TEST_F(TableFileTest, RefusesWhatIsNoDatabaseSayingWhy) {
  // The first two bytes, 0x78 0x78, read as a count of 30840 fields, whose header could not fit in
  // 64 bytes.
  std::vector<std::byte> text(64, std::byte{'x'});
  const struct {
    const char* file;
    std::vector<std::byte> bytes;
    const char* why;
  } cases[] = {
      {"text.txt", text, "shorter than the header of the 30840 fields"},
      {"empty", {}, "too short to hold a header"},
      {"nodeleted", Header({{"City", kTypeText, 4}}), "field 1 is not the Deleted field"},
      {"badtype", Header({{"Deleted", kTypeInteger, 0}, {"X", 9, 0}}), "field 2 has type code 9"},
      {"narrow", Header({{"Deleted", kTypeInteger, 0}, {"X", kTypeText, 0}}), "text of length 0"},
  };
  for (const auto& c : cases) {
    // An exception of another type is not caught here and fails the test.
    try {
      TableFile file(Write(c.file, c.bytes));
      ADD_FAILURE() << c.file << " was taken for a database";
    } catch (const NotATable& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << c.file << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find("not a database file"), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(TableFile{dir_.string()}, NotATable);
}

TEST(UniqueColumnNamesTest, RepeatsGetSuffixesThatAreFree) {
  // The second name cannot become a_2, since A_2 is the same name when letter case is ignored, so
  // it gets a_3. Empty names become field before repeats are sought.
  EXPECT_EQ(UniqueColumnNames({"A", "a", "A_2", "", ""}),
            (std::vector<std::string>{"A", "a_3", "A_2", "field", "field_2"}));
}

}  // namespace
}  // namespace tessel::sql
