// RecordBatch: a run of records appended at once is byte for byte what the
// same Updates write; a record that fails the checks is refused before
// anything is written; a failed append leaves the file as it was; a batch
// that spills its full runs writes the same bytes, one append per run.
#include "engine/records/record_batch.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tessel/tessel.hpp"
#include "engine/records/records_test_util.hpp"
#include "host/fault_env.hpp"
#include "host/mem_env.hpp"

namespace tessel {
namespace {

using records_testing::CityAge;
using records_testing::CityAgeRecord;
using records_testing::ErrorOf;
using records_testing::HeaderOf;

struct Row {
  std::string city;
  int16_t age;
};

const std::vector<Row> kRows = {{"Paris", 42}, {"Zoë", -7}, {"", 0}, {"Lyon", 32767}};

void Stage(Tessel& db, const Row& row) {
  db.AddNew();
  Variant city("City"), cityValue(row.city), age("Age"), ageValue(row.age);
  db.put_Field(city, cityValue);
  db.put_Field(age, ageValue);
}

class RecordBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.PutFile("a.tdb", HeaderOf(CityAge()) + CityAgeRecord(0, "first", 1));
    env_.PutFile("b.tdb", HeaderOf(CityAge()) + CityAgeRecord(0, "first", 1));
  }
  std::string File(const std::string& name) { return *env_.Contents(name); }

  host::MemEnv env_;
};

TEST_F(RecordBatchTest, ARunAppendedAtOnceIsWhatTheSameUpdatesWrite) {
  {
    Tessel one(env_);
    std::string path = "a.tdb";
    one.OpenDataBase(path);
    for (const Row& row : kRows) {
      Stage(one, row);
      one.Update();
    }
  }
  Tessel db(env_);
  std::string path = "b.tdb";
  db.OpenDataBase(path);
  RecordBatch batch(db);
  for (const Row& row : kRows) {
    Stage(db, row);
    batch.Add();
  }
  EXPECT_EQ(batch.pending(), 4);
  EXPECT_EQ(File("b.tdb").size(), File("a.tdb").size() - 4 * 34);  // nothing written yet
  batch.Flush();
  EXPECT_EQ(batch.pending(), 0);
  EXPECT_EQ(batch.appended(), 4);
  EXPECT_EQ(File("b.tdb"), File("a.tdb"));
  // The object stands where the Updates would have left it: on the last
  // record, no append pending.
  EXPECT_EQ(db.get_Record(), 5);
  EXPECT_EQ(db.get_Field(Variant("City")).ToText(), "Lyon");
  batch.Flush();  // nothing kept: nothing written
  EXPECT_EQ(File("b.tdb"), File("a.tdb"));
}

TEST_F(RecordBatchTest, ARecordThatFailsTheChecksIsKeptOutAndLeavesItsAppendPending) {
  Tessel db(env_);
  std::string path = "b.tdb";
  db.OpenDataBase(path);
  RecordBatch batch(db);
  Stage(db, kRows[0]);
  batch.Add();
  db.AddNew();  // Age keeps the empty text that AddNew gives it: no number
  EXPECT_EQ(ErrorOf([&] { batch.Add(); }).number, 310);
  EXPECT_EQ(batch.pending(), 1);
  Variant age("Age"), value(int16_t{5});
  db.put_Field(age, value);  // still pending: it can be mended and added
  batch.Add();
  batch.Flush();
  EXPECT_EQ(File("b.tdb"), HeaderOf(CityAge()) + CityAgeRecord(0, "first", 1) +
                               CityAgeRecord(0, "Paris", 42) + CityAgeRecord(0, "", 5));
}

TEST_F(RecordBatchTest, AFailedAppendWritesNothingAndKeepsTheRun) {
  host::FaultEnv fault(env_);
  Tessel db(fault);
  std::string path = "b.tdb";
  db.OpenDataBase(path);
  const std::string before = File("b.tdb");
  RecordBatch batch(db);
  for (const Row& row : kRows) {
    Stage(db, row);
    batch.Add();
  }
  fault.FailNth(2, RuntimeErrc::kDiskFull);  // the append, after the cursor is asked
  EXPECT_EQ(ErrorOf([&] { batch.Flush(); }).number, 61);
  EXPECT_EQ(fault.failed_operation(), "AppendAbove");
  EXPECT_EQ(File("b.tdb"), before);
  EXPECT_EQ(batch.pending(), 4);
  EXPECT_EQ(batch.appended(), 0);
  batch.Flush();
  EXPECT_EQ(File("b.tdb").size(), before.size() + 4 * 34);
}

TEST_F(RecordBatchTest, ARunThatWouldLandOffTheRecordGridIsTakenBack) {
  // Stray bytes after the last whole record, as a torn append leaves.
  const std::string torn = HeaderOf(CityAge()) + CityAgeRecord(0, "first", 1) + "xyz";
  env_.PutFile("b.tdb", torn);
  Tessel db(env_);
  std::string path = "b.tdb";
  db.OpenDataBase(path);
  RecordBatch batch(db);
  Stage(db, kRows[0]);
  batch.Add();
  EXPECT_EQ(ErrorOf([&] { batch.Flush(); }).number, 59);
  EXPECT_EQ(File("b.tdb"), torn);
}

// Runs kept in memory, in order; a write or read can be made to fail.
class MemorySpill final : public RecordSpill {
 public:
  void Write(std::span<const std::byte> bytes) override {
    if (failWrites) throw std::runtime_error("spill full");
    kept.insert(kept.end(), bytes.begin(), bytes.end());
    ++writes;
  }
  void Read(std::span<std::byte> bytes) override {
    if (failReads) throw std::runtime_error("spill unreadable");
    ASSERT_LE(read + bytes.size(), kept.size());
    std::memcpy(bytes.data(), kept.data() + read, bytes.size());
    read += bytes.size();
  }
  void Clear() noexcept override {
    kept.clear();
    read = 0;
  }
  std::vector<std::byte> kept;
  size_t read = 0;
  int writes = 0;
  bool failWrites = false;
  bool failReads = false;
};

// The file the same Updates of `rows` (kRows, `times` over) make of a.tdb.
std::string UpdatedFile(host::MemEnv& env, int times) {
  Tessel one(env);
  std::string path = "a.tdb";
  one.OpenDataBase(path);
  for (int i = 0; i < times; ++i) {
    for (const Row& row : kRows) {
      Stage(one, row);
      one.Update();
    }
  }
  one.CloseDataBase();
  return *env.Contents("a.tdb");
}

TEST_F(RecordBatchTest, SpilledRunsAreAppendedInOrderAsTheSameUpdatesWrite) {
  const std::string updated = UpdatedFile(env_, 3);
  host::FaultEnv fault(env_);
  Tessel db(fault);
  std::string path = "b.tdb";
  db.OpenDataBase(path);
  const std::string before = File("b.tdb");
  MemorySpill spill;
  // Runs of five records (a run size between whole records rounds down).
  RecordBatch batch(db, spill, 5 * 34 + 20);
  for (int i = 0; i < 3; ++i) {
    for (const Row& row : kRows) {
      Stage(db, row);
      batch.Add();
    }
  }
  EXPECT_EQ(spill.writes, 2);  // two full runs; the last two records in memory
  EXPECT_EQ(batch.pending(), 12);
  EXPECT_EQ(batch.pendingBytes(), 2u * 34);
  EXPECT_EQ(File("b.tdb"), before);  // nothing written yet
  // Each run is its own append: the second one failing takes the first
  // back, so the records are appended whole or not at all. The first run,
  // read back from the spill, is gone: nothing is kept.
  fault.FailNth(3, RuntimeErrc::kDiskFull);  // Tell, the first run, the second
  EXPECT_EQ(ErrorOf([&] { batch.Flush(); }).number, 61);
  EXPECT_EQ(fault.failed_operation(), "AppendAbove");
  EXPECT_EQ(File("b.tdb"), before);
  EXPECT_EQ(batch.appended(), 0);
  EXPECT_EQ(batch.pending(), 0);
  batch.Flush();
  EXPECT_EQ(File("b.tdb"), before);

  MemorySpill again;
  RecordBatch whole(db, again, 5 * 34 + 20);
  for (int i = 0; i < 3; ++i) {
    for (const Row& row : kRows) {
      Stage(db, row);
      whole.Add();
    }
  }
  whole.Flush();
  EXPECT_EQ(whole.pending(), 0);
  EXPECT_EQ(whole.appended(), 12);
  EXPECT_EQ(File("b.tdb"), updated);
  EXPECT_EQ(db.get_Record(), 13);
  EXPECT_EQ(db.get_Field(Variant("City")).ToText(), "Lyon");
}

// A batch whose Flush failed after runs were read back keeps nothing; filled
// again, it appends what it was given then, and never a run of the spill
// that the failed Flush had not yet read.
TEST_F(RecordBatchTest, ABatchThatLostItsRecordsIsFilledAfresh) {
  const std::string updated = UpdatedFile(env_, 2);
  host::FaultEnv fault(env_);
  Tessel db(fault);
  std::string path = "b.tdb";
  db.OpenDataBase(path);
  const std::string before = File("b.tdb");
  MemorySpill spill;
  RecordBatch batch(db, spill, 5 * 34);
  const auto keep = [&](int times) {
    for (int i = 0; i < times; ++i) {
      for (const Row& row : kRows) {
        Stage(db, row);
        batch.Add();
      }
    }
  };
  keep(4);  // three full runs in the spill, one record in memory
  ASSERT_EQ(spill.writes, 3);
  fault.FailNth(3, RuntimeErrc::kDiskFull);  // Tell, the first run, the second
  EXPECT_EQ(ErrorOf([&] { batch.Flush(); }).number, 61);
  EXPECT_EQ(File("b.tdb"), before);
  EXPECT_EQ(batch.pending(), 0);
  keep(2);  // one full run in the spill again, three records in memory
  batch.Flush();
  EXPECT_EQ(batch.pending(), 0);
  EXPECT_EQ(File("b.tdb"), updated);
}

// A run longer than one append takes goes in pieces of whole records, back
// to back: the file is what the same Updates write. A piece that fails takes
// the pieces before it back, so the run is appended whole or not at all and
// stays kept; where another opener appended between two pieces, the pieces
// before it cannot go back and count as appended.
TEST_F(RecordBatchTest, ALongRunGoesInPiecesAndWholeOrNotAtAll) {
  const std::string updated = UpdatedFile(env_, 2);
  host::FaultEnv fault(env_);
  Tessel db(fault);
  std::string path = "b.tdb";
  db.OpenDataBase(path);
  const std::string before = File("b.tdb");
  int appends = 0;
  std::function<void()> between;  // another opener's doings before the second piece
  fault.BeforeEachCall([&](std::string_view operation) {
    if (operation != "AppendAbove") return;
    if (++appends == 2 && between) between();
  });
  const auto keep = [&](RecordBatch& batch) {
    for (int i = 0; i < 2; ++i) {
      for (const Row& row : kRows) {
        Stage(db, row);
        batch.Add();
      }
    }
  };
  {
    RecordBatch batch(db);
    batch.LimitBytesPerAppend(3 * 34 + 10);  // three records a piece
    keep(batch);
    fault.FailNth(3, RuntimeErrc::kDiskFull);  // Tell, the first piece, the second
    EXPECT_EQ(ErrorOf([&] { batch.Flush(); }).number, 61);
    EXPECT_EQ(File("b.tdb"), before) << "the first piece is taken back";
    EXPECT_EQ(batch.pending(), 8);
    EXPECT_EQ(batch.appended(), 0);
    appends = 0;
    batch.Flush();
    EXPECT_EQ(appends, 3);
    EXPECT_EQ(File("b.tdb"), updated);
    EXPECT_EQ(db.get_Record(), 9);
    EXPECT_EQ(db.get_Field(Variant("City")).ToText(), "Lyon");
  }
  {
    RecordBatch batch(db);
    batch.LimitBytesPerAppend(3 * 34);
    keep(batch);
    const std::string foreign = CityAgeRecord(0, "other", 9);
    between = [&] {
      Tessel other(env_);
      std::string p = "b.tdb";
      other.OpenDataBase(p);
      Stage(other, {"other", 9});
      other.Update();
    };
    appends = 0;
    fault.FailNth(4, RuntimeErrc::kDiskFull);  // Tell, the first piece, the second, the third
    EXPECT_EQ(ErrorOf([&] { batch.Flush(); }).number, 61);
    EXPECT_EQ(batch.appended(), 6) << "the pieces before another opener's record stay";
    EXPECT_EQ(batch.pending(), 2);
    const std::string records = updated.substr(before.size());
    EXPECT_EQ(File("b.tdb"), updated + records.substr(0, 3 * 34) + foreign + records.substr(3 * 34, 3 * 34));
    between = nullptr;
    batch.Flush();
    EXPECT_EQ(batch.pending(), 0);
    EXPECT_EQ(File("b.tdb"), updated + records.substr(0, 3 * 34) + foreign + records.substr(3 * 34));
  }
}

TEST_F(RecordBatchTest, ASpillThatFailsLosesNoRecord) {
  const std::string updated = UpdatedFile(env_, 1);
  Tessel db(env_);
  std::string path = "b.tdb";
  db.OpenDataBase(path);
  const std::string before = File("b.tdb");
  MemorySpill spill;
  RecordBatch batch(db, spill, 2 * 34);
  for (size_t i = 0; i < 2; ++i) {
    Stage(db, kRows[i]);
    batch.Add();
  }
  // The third record needs the full run spilled first: refused, it stays
  // pending, and the run stays in memory.
  spill.failWrites = true;
  Stage(db, kRows[2]);
  EXPECT_THROW(batch.Add(), std::runtime_error);
  EXPECT_EQ(batch.pending(), 2);
  spill.failWrites = false;
  batch.Add();
  Stage(db, kRows[3]);
  batch.Add();
  EXPECT_EQ(batch.pending(), 4);
  // A run that cannot be read back is not appended, nor anything after it;
  // once readable, Flush goes on where it stopped.
  spill.failReads = true;
  EXPECT_THROW(batch.Flush(), std::runtime_error);
  EXPECT_EQ(File("b.tdb"), before);
  EXPECT_EQ(batch.pending(), 4);
  spill.failReads = false;
  batch.Flush();
  EXPECT_EQ(batch.appended(), 4);
  EXPECT_EQ(File("b.tdb"), updated);
}

}  // namespace
}  // namespace tessel
