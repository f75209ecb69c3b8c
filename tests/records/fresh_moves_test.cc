// Moves read ahead of themselves, but every move shows the record as the
// file holds it at that moment: a change another object made (in this
// process or another, on any handle) just before the move is what the move
// shows, whichever way it steps.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tessel/tessel.hpp"
#include "engine/records/records_test_util.hpp"

namespace tessel {
namespace {

using records_testing::CityAge;
using records_testing::CityAgeRecord;
using records_testing::HeaderOf;

constexpr int kRecords = 400;

class FreshMoves : public ::testing::TestWithParam<std::filesystem::perms> {
 protected:
  void SetUp() override {
    path_ = (std::filesystem::temp_directory_path() /
             ("tessel_fresh_" + std::to_string(getpid()) + ".tdb"))
                .string();
    std::ofstream out(path_, std::ios::binary);
    out << HeaderOf(CityAge());
    for (int i = 1; i <= kRecords; ++i) out << CityAgeRecord(0, "old", static_cast<int16_t>(i));
    out.close();
    std::filesystem::permissions(path_, GetParam());
    std::string p = path_;
    reader_.OpenDataBase(p);
    p = path_;
    writer_.OpenDataBase(p);
  }
  void TearDown() override {
    reader_.CloseDataBase();
    writer_.CloseDataBase();
    std::filesystem::remove(path_);
  }

  void Overwrite(int32_t record, const std::string& city) {
    writer_.put_Record(record);
    Variant value(city);
    writer_.put_Field(Variant("City"), value);
    writer_.Update();
  }
  std::string City() { return reader_.get_Field(Variant("City")).ToText(); }

  std::string path_;
  Tessel reader_, writer_;
};

TEST_P(FreshMoves, EveryMoveShowsWhatWasWrittenJustBeforeIt) {
  reader_.MoveFirst();
  for (int i = 2; i <= 100; ++i) reader_.MoveNext();
  // Just ahead, and just behind, of where the reader stands.
  Overwrite(101, "new ahead");
  Overwrite(99, "new behind");
  reader_.MoveNext();
  EXPECT_EQ(reader_.get_Record(), 101);
  EXPECT_EQ(City(), "new ahead");
  reader_.MovePrevious();
  reader_.MovePrevious();
  EXPECT_EQ(City(), "new behind");
  // Changed again after the reader has stood on it.
  Overwrite(100, "newer");
  reader_.MoveNext();
  EXPECT_EQ(City(), "newer");
  // A record appended while the reader walks is reached; the walk ends on it.
  int32_t last = kRecords;
  reader_.put_Record(last);
  writer_.AddNew();
  Variant city("appended"), age(int16_t{0});
  writer_.put_Field(Variant("City"), city);
  writer_.put_Field(Variant("Age"), age);
  writer_.Update();
  reader_.MovePrevious();
  reader_.MoveNext();
  EXPECT_EQ(reader_.get_EOF(), 0);
  reader_.MoveNext();
  EXPECT_EQ(reader_.get_Record(), kRecords + 1);
  EXPECT_EQ(City(), "appended");
  EXPECT_NE(reader_.get_EOF(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, FreshMoves,
                         ::testing::Values(static_cast<std::filesystem::perms>(0644),
                                           static_cast<std::filesystem::perms>(0664),
                                           static_cast<std::filesystem::perms>(0666)),
                         [](const auto& info) {
                           const int mode = static_cast<int>(info.param);
                           return mode == 0644 ? "ThroughTheOwnersGate" : mode == 0664 ? "ThroughTheGroupsGate" : "Locked";
                         });

}  // namespace
}  // namespace tessel
