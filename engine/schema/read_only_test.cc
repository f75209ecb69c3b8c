// Opening for reading only: a file the host lets us read but not write opens,
// reads like any other, and refuses every write without changing a byte;
// OpenDataBase itself still asks for write access.
#include <string>

#include <gtest/gtest.h>

#include "tessel/tessel.hpp"
#include "engine/records/records_test_util.hpp"
#include "engine/testing/expect_error.hpp"
#include "host/mem_env.hpp"

namespace tessel {
namespace {

using records_testing::CityAge;
using records_testing::CityAgeRecord;
using records_testing::HeaderOf;
using testing::HostError;
using testing::RecordOf;

const std::string kPath = "ro.tdb";

// Paris is record 1 and Rome record 2. Each call builds the same bytes again, so a test can
// compare the stored file with a fresh copy.
std::string File() {
  return HeaderOf(CityAge()) + CityAgeRecord(0, "Paris", 1) + CityAgeRecord(0, "Rome", 2);
}

TEST(ReadOnlyOpen, AFileThatMayOnlyBeReadOpensAndReads) {
  host::MemEnv env;
  env.PutFile(kPath, File());
  env.SetReadOnly(kPath, true);
  Tessel db(env);
  std::string path = kPath;
  // The refused open must leave the object usable, because the same db opens the file for reading
  // next.
  EXPECT_EQ(RecordOf([&] { db.OpenDataBase(path); }),
            HostError(70, "Unknown Error Opening Database"));

  db.OpenDataBaseForReading(kPath);
  EXPECT_EQ(db.DatabaseName(), kPath);
  EXPECT_EQ(db.get_RecordCount(), 2);
  db.MoveLast();
  EXPECT_EQ(db.get_Field(Variant("City")).text(), "Rome");
  db.MovePrevious();
  EXPECT_EQ(db.get_Field(Variant("City")).text(), "Paris");
  std::string field = "City", comparison = "=";
  Variant item("Rome");
  // The cursor stands on Paris here, so ending on record 2 shows that the find itself moved it.
  db.FindFirst(field, comparison, item);
  EXPECT_EQ(db.get_NoMatch(), 0);
  EXPECT_EQ(db.get_Record(), 2);
}

TEST(ReadOnlyOpen, EveryWriteIsRefusedAndChangesNothing) {
  host::MemEnv env;
  env.PutFile(kPath, File());
  Tessel db(env);
  // The file is not marked read-only in this test, so the refusals below come from how it was
  // opened, not from the host.
  db.OpenDataBaseForReading(kPath);
  db.MoveFirst();
  Variant city("Oslo");
  db.put_Field(Variant("City"), city);  // the buffer is the object's own
  // This covers rewriting an existing record; the Update after AddNew covers appending one.
  EXPECT_EQ(RecordOf([&] { db.Update(); }), HostError(70, "Permission denied"));
  db.AddNew();
  Variant age(int16_t{3});
  db.put_Field(Variant("City"), city);
  db.put_Field(Variant("Age"), age);
  EXPECT_EQ(RecordOf([&] { db.Update(); }), HostError(70, "Permission denied"));
  // Comparing the whole contents catches an overwritten record as well as extra bytes at the end.
  EXPECT_EQ(env.Contents(kPath), File());
  // The refused append leaves the cursor on the record MoveFirst chose.
  EXPECT_EQ(db.get_Record(), 1);
  db.CloseDataBase();
  EXPECT_EQ(env.OpenCount(), 0u);
}

TEST(ReadOnlyOpen, FailsAsOpenDataBaseFails) {
  host::MemEnv env;
  // The explicit length keeps the zero byte, which would otherwise end the literal after one byte.
  env.PutFile("short.tdb", std::string("\x02\x00", 2));
  Tessel db(env);
  EXPECT_EQ(RecordOf([&] { db.OpenDataBaseForReading("missing.tdb"); }),
            testing::CatalogueError(180, "Database Does Not Exist"));
  EXPECT_EQ(RecordOf([&] { db.OpenDataBaseForReading("short.tdb"); }),
            HostError(62, "Unknown Error Opening Database"));
  // Neither failure may leave the object open or a file handle held.
  EXPECT_FALSE(testing::IsOpen(db));
  EXPECT_EQ(env.OpenCount(), 0u);
}

}  // namespace
}  // namespace tessel
