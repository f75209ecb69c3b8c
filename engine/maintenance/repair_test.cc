// Repair: a torn tail cut and saved, and the new files an unfinished
// overwrite or pack left beside the database removed, while no one else
// holds the database; a leftover some program holds open is left alone.
#include "engine/maintenance/repair.hpp"

#include <gtest/gtest.h>

#include "engine/records/records_test_util.hpp"
#include "engine/testing/expect_error.hpp"
#include "host/mem_env.hpp"

namespace tessel {
namespace {

using records_testing::CityAge;
using records_testing::CityAgeRecord;
using records_testing::HeaderOf;

const std::string kPath = "t.tdb";

std::string WholeFile() { return HeaderOf(CityAge()) + CityAgeRecord(0, "Paris", 1); }

class RepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.PutFile(kPath, WholeFile() + "xyz");
    for (const char* name : {".tessel-new", ".tessel-new1", ".tessel-new7", ".tessel-newer", ".old"})
      env_.PutFile(kPath + name, "left");
  }
  host::MemEnv env_;
};

// Only the names a replace makes are leftovers, in the order it tries them.
TEST_F(RepairTest, LeftoversAreTheNamesAReplaceMakes) {
  EXPECT_EQ(NewFileLeftovers(env_, kPath),
            (std::vector<std::string>{kPath + ".tessel-new", kPath + ".tessel-new1", kPath + ".tessel-new7"}));
}

TEST_F(RepairTest, CutsTheTailAndRemovesLeftoversNoOneHolds) {
  // A pack of another file of the same stem being written right now.
  const host::Handle writing = env_.FreeHandle();
  env_.OpenShared(writing, kPath + ".tessel-new1");
  const Repair repair = RepairFile(env_, kPath);
  env_.Close(writing);
  EXPECT_EQ(repair.tail.length, 3);
  EXPECT_EQ(env_.Contents(kPath), WholeFile());
  EXPECT_EQ(repair.leftovers.removed,
            (std::vector<std::string>{kPath + ".tessel-new", kPath + ".tessel-new7"}));
  EXPECT_EQ(repair.leftovers.held, std::vector<std::string>{kPath + ".tessel-new1"});
  EXPECT_EQ(env_.Contents(kPath + ".tessel-new"), std::nullopt);
  EXPECT_EQ(env_.Contents(kPath + ".tessel-new1"), "left");
  EXPECT_EQ(env_.Contents(kPath + ".tessel-newer"), "left");
  EXPECT_EQ(env_.Contents(kPath + ".old"), "left");
  EXPECT_EQ(env_.OpenCount(), 0u);
}

// While anyone holds the database an overwrite or pack of it may be under
// way, writing its new file: nothing is touched.
TEST_F(RepairTest, RefusedWhileAnotherOpenerHoldsTheDatabase) {
  const host::Handle other = env_.FreeHandle();
  env_.OpenForReading(other, kPath);
  EXPECT_EQ(testing::RecordOf([&] { RepairFile(env_, kPath); }), testing::HostError(70, "Permission denied"));
  env_.Close(other);
  EXPECT_EQ(env_.Contents(kPath), WholeFile() + "xyz");
  EXPECT_EQ(NewFileLeftovers(env_, kPath).size(), 3u);
}

}  // namespace
}  // namespace tessel
