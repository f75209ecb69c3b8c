/*
 * Checks ViewLayout against databases kept in an in-memory host. ViewOf stores the given bytes as
 * a file, opens it for reading and returns the view, which owns its values and so outlives the
 * object that produced it. The append test opens its two objects itself, because the first must
 * stay open while the second writes. Damaged headers and an object with nothing open cover the
 * cases where no record can be held or no layout exists.
 */
#include "engine/database/layout_view.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/records/records_test_util.hpp"
#include "host/mem_env.hpp"

namespace tessel {
namespace {

using records_testing::CityAge;
using records_testing::CityAgeRecord;
using records_testing::ErrorOf;
using records_testing::HeaderOf;
using records_testing::RawHeaderOf;
using records_testing::TestField;

LayoutView ViewOf(host::MemEnv& env, const std::string& bytes) {
  env.PutFile("t.tdb", bytes);
  Tessel db(env);
  std::string path = "t.tdb";
  db.OpenDataBaseForReading(path);
  return ViewLayout(db);
}

TEST(LayoutView, GivesWhereEachFieldLiesAndHowTheFileDivides) {
  host::MemEnv env;
  // The file is 89 + 2 * 34 + 3 = 160 bytes, so the 71 after the header make two whole records
  // with 3 left over.
  const std::string bytes = HeaderOf(CityAge()) + CityAgeRecord(0, "Paris", 1) +
                            CityAgeRecord(0, "Lyon", 2) + "xyz";  // a torn tail
  const LayoutView v = ViewOf(env, bytes);
  EXPECT_EQ(v.headerLength, 89);
  EXPECT_EQ(v.recordLength, 34);
  EXPECT_TRUE(v.holdsRecords);
  EXPECT_EQ(v.fileLength, static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(v.wholeRecords, 2);
  EXPECT_EQ(v.trailingBytes, 3);
  ASSERT_EQ(v.fields.size(), 3u);
  // Offset and size: each offset is the sum of the sizes before it, and 32 + 2 gives the record
  // length 34.
  const std::vector<std::pair<int32_t, int32_t>> placed = {{0, 2}, {2, 30}, {32, 2}};
  for (size_t i = 0; i < placed.size(); ++i) {
    EXPECT_EQ(v.fields[i].index, static_cast<int16_t>(i + 1));
    EXPECT_EQ(v.fields[i].offset, placed[i].first) << i;
    EXPECT_EQ(v.fields[i].size, placed[i].second) << i;
  }
  EXPECT_EQ(v.fields[1].name, std::string("City").append(21, ' '));
  EXPECT_EQ(v.fields[1].type, 10);
  EXPECT_EQ(v.fields[1].length, 30);
}

// The length is the file's now, through the object's own host: a record
// appended by another opener after the open counts.
TEST(LayoutView, TakesTheLengthOfTheFileAsItIsNow) {
  host::MemEnv env;
  env.PutFile("t.tdb", HeaderOf(CityAge()));
  Tessel db(env);
  std::string path = "t.tdb";
  db.OpenDataBase(path);
  EXPECT_EQ(ViewLayout(db).wholeRecords, 0);
  EXPECT_EQ(ViewLayout(db).trailingBytes, 0);
  Tessel other(env);
  other.OpenDataBase(path);
  other.AddNew();
  for (const char* name : {"Deleted", "Age"}) {
    Variant zero(int16_t{0});
    other.put_Field(Variant(name), zero);
  }
  other.Update();
  // db is not reopened; only the file has grown, from 89 bytes to 123.
  EXPECT_EQ(ViewLayout(db).wholeRecords, 1);
  EXPECT_EQ(ViewLayout(db).fileLength, 89 + 34);
}

TEST(LayoutView, ALayoutWithoutRoomForRecordsHoldsNone) {
  // The first header sums to 2 - 5 + 10 = 7, a positive length, so only its negative field can
  // make holdsRecords false.
  const std::vector<std::vector<TestField>> headers = {
      {{"Deleted", 3}, {"T", 10, -5}, {"U", 10, 10}},  // record length 7, a field of -5
      {{"T", 10, -5}},                                 // record length -5
      {{"Z", 0}},                                      // record length 0
  };
  for (const auto& header : headers) {
    host::MemEnv env;
    const LayoutView v = ViewOf(env, RawHeaderOf(header) + std::string(40, 'R'));
    EXPECT_FALSE(v.holdsRecords) << v.recordLength;
    if (v.recordLength < 1) {
      EXPECT_EQ(v.wholeRecords, 0);
      EXPECT_EQ(v.trailingBytes, 0);
    }
  }
}

TEST(LayoutView, NeedsAnOpenDatabase) {
  host::MemEnv env;
  Tessel db(env);
  EXPECT_EQ(ErrorOf([&] { ViewLayout(db); }).number, 220);
}

}  // namespace
}  // namespace tessel
