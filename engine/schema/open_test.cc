// Opening and closing: what OpenDataBase reads from a header, what it leaves
// after every kind of failure, and CloseDataBase.
#include <string>

#include <gtest/gtest.h>

#include "tessel/tessel.hpp"
#include "engine/testing/expect_error.hpp"
#include "host/mem_env.hpp"

namespace tessel {
namespace {

using testing::CatalogueError;
using testing::CityAgeHeader;
using testing::HostError;
using testing::RecordOf;

// Runs a database object over an in-memory host: a test puts a file's bytes into env_, opens it by
// path, then checks the answers, the error record raised or the host's count of open handles. Pad,
// Le16 and Descriptor build headers by hand where a test needs an odd count, type or length. Pad
// needs a name of at most 25 characters, as the subtraction would wrap on a longer one. Tests that
// pass handle 1 straight to the host rely on db_ having opened first.
std::string Pad(const std::string& name) { return name + std::string(25 - name.size(), ' '); }

// Stores the low byte first, negatives in two's complement: 3 becomes 03 00 and -4 becomes FC FF.
std::string Le16(int16_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// The name must already be 25 bytes long; with two 2-byte numbers the descriptor comes to 29, the
// step by which header lengths grow in these tests.
std::string Descriptor(const std::string& name25, int16_t type, int16_t length) {
  return name25 + Le16(type) + Le16(length);
}

class OpenTest : public ::testing::Test {
 protected:
  // Taking the path by value gives OpenDataBase the modifiable string it asks for, so tests can
  // pass literals.
  void Open(std::string path) { db_.OpenDataBase(path); }
  bool IsOpen() { return testing::IsOpen(db_); }

  // Must stay declared before db_: members are destroyed in reverse order, so the host is still
  // there when db_ closes its file on the way out.
  host::MemEnv env_;
  Tessel db_{env_};
};

TEST_F(OpenTest, ReadsTheCityAgeSchema) {
  env_.PutFile("cities.tdb", CityAgeHeader());
  Open("cities.tdb");
  EXPECT_EQ(db_.DatabaseName(), "cities.tdb");  // as given, relative stays relative
  EXPECT_EQ(db_.FieldCount(), 3);
  struct Row {
    int16_t index;
    std::string name;
    int16_t type, length;
  };
  for (const Row& r : {Row{1, "Deleted", 3, 0}, Row{2, "City", 10, 30}, Row{3, "Age", 3, 0}}) {
    // The queries take the index by non-const reference and the row is const, so a copy is passed
    // and compared afterwards.
    int16_t i = r.index;
    EXPECT_EQ(db_.FieldName(i), Pad(r.name)) << r.index;
    EXPECT_EQ(db_.FieldType(i), r.type) << r.index;
    EXPECT_EQ(db_.FieldLength(i), r.length) << r.index;
    EXPECT_EQ(i, r.index);  // the by-reference index comes back unchanged
  }
  EXPECT_EQ(db_.get_RecordCount(), 0);
  // The cursor rests at the start of record 1 (handle 1 is the first given out).
  EXPECT_EQ(env_.Tell(1), 89);
}

TEST_F(OpenTest, RecordCountFollowsTheFileLengthInWholeRecords) {
  struct Row {
    int64_t extra;  // bytes after the 89-byte header
    int16_t count;
  };
  // Records are 34 bytes; a tail shorter than a record is not a record.
  for (const Row& r : {Row{0, 0}, Row{33, 0}, Row{34, 1}, Row{3 * 34 + 20, 3}, Row{4 * 34, 4}}) {
    env_.PutFile("db", CityAgeHeader() + std::string(static_cast<size_t>(r.extra), 'x'));
    Open("db");
    // For 3 * 34 + 20 = 122 extra bytes the division gives 3, and the 20 left over are ignored.
    EXPECT_EQ(db_.get_RecordCount(), r.count) << r.extra << " bytes of records";
    db_.CloseDataBase();
  }
}

TEST_F(OpenTest, RecordCountSeesAppendsOfAnotherObjectAtOnce) {
  env_.PutFile("db", CityAgeHeader());
  Open("db");
  Tessel other(env_);
  std::string path = "db";
  other.OpenDataBase(path);
  env_.Append(1, std::as_bytes(std::span(std::string(34, 'r').data(), 34)));
  // The bytes went in through handle 1, which belongs to db_, yet the second object counts them
  // too, because each query asks the host for the length again.
  EXPECT_EQ(other.get_RecordCount(), 1);
  EXPECT_EQ(db_.get_RecordCount(), 1);
}

TEST_F(OpenTest, RecordCountBeyondSixteenBitsOverflows) {
  // No user field: records are the 2-byte Deleted field alone.
  const std::string header = testing::HeaderOf({});
  env_.PutFile("db", header + std::string(2 * 32767, '\0'));
  Open("db");
  EXPECT_EQ(db_.get_RecordCount(), 32767);
  db_.CloseDataBase();
  env_.PutFile("db", header + std::string(2 * 32768, '\0'));
  Open("db");
  // 32768 is one more than a 16-bit result can hold. The open itself succeeds; only the query
  // raises, and it leaves the database open.
  EXPECT_EQ(RecordOf([&] { db_.get_RecordCount(); }), HostError(6, "Overflow"));
  EXPECT_TRUE(IsOpen());
}

TEST_F(OpenTest, RecordCountOfALayoutWithNoBytesIsDivisionByZero) {
  // Type 99 adds no bytes to a record, so the single field gives a record length of 0. The file
  // still opens, and the count raises before it would divide.
  env_.PutFile("db", Le16(1) + Descriptor(Pad("Odd"), 99, 12));
  Open("db");
  EXPECT_EQ(RecordOf([&] { db_.get_RecordCount(); }), HostError(11, "Division by zero"));
}

TEST_F(OpenTest, HeaderIsTakenAsStoredWithNamesTrimmed) {
  env_.PutFile("db", Le16(4) + Descriptor(Pad("Deleted"), 3, 0) +
                         Descriptor(Pad("   Lead"), 10, 5) + Descriptor(Pad("Neg"), 10, -4) +
                         Descriptor(Pad("Strange"), 42, 7));
  Open("db");
  int16_t i = 2;
  EXPECT_EQ(db_.FieldName(i), Pad("Lead"));  // leading spaces gone, filled to 25 again
  i = 3;
  EXPECT_EQ(db_.FieldLength(i), -4);
  i = 4;
  EXPECT_EQ(db_.FieldType(i), 42);
  EXPECT_EQ(db_.FieldLength(i), 7);
  // Record length 2 + 5 - 4 + 0 = 3, header 2 + 4 * 29 = 118.
  env_.Append(1, std::as_bytes(std::span(std::string(7, 'r').data(), 7)));
  // Seven bytes of 3-byte records make two whole ones, with one byte over.
  EXPECT_EQ(db_.get_RecordCount(), 2);
}

TEST_F(OpenTest, MissingFileOrFolderIsDatabaseDoesNotExist) {
  env_.PutFile("good", CityAgeHeader());
  env_.MakeFolder("folder");
  // The three paths fail the existence test in different ways: no such file, a plain folder, and a
  // file in a folder that is not there. All must give the same error.
  for (const char* path : {"missing", "folder", "nofolder/db"}) {
    Open("good");
    EXPECT_EQ(RecordOf([&] { Open(path); }), CatalogueError(180, "Database Does Not Exist"))
        << path;
    EXPECT_FALSE(IsOpen()) << "the database open before stays closed";
    EXPECT_EQ(env_.OpenCount(), 0u);
  }
}

TEST_F(OpenTest, FailuresAfterTheExistenceCheckAreUnknownErrorOpeningDatabase) {
  const std::string city_age = CityAgeHeader();
  struct Case {
    const char* what;
    std::string bytes;
    int32_t number;
  };
  // A count below 1 gives 9 before any descriptor is read, as the two bare bytes of -32768 show. A
  // file that ends inside the count or the descriptors gives 62: 2 + 2 * 29 = 60 bytes hold two of
  // three descriptors, and 88 is one short of the full 89.
  const Case cases[] = {
      {"count 0", Le16(0) + city_age.substr(2), 9},
      {"count -1", Le16(-1) + city_age.substr(2), 9},
      {"count -32768", Le16(-32768), 9},
      {"empty file", "", 62},
      {"one byte", "\x03", 62},
      {"count 3 with two descriptors", city_age.substr(0, 2 + 2 * 29), 62},
      {"last descriptor one byte short", city_age.substr(0, 88), 62},
      {"count 32767 and nothing else", Le16(32767), 62},
  };
  env_.PutFile("good", city_age);
  for (const Case& c : cases) {
    env_.PutFile("bad", c.bytes);
    // Opened anew for each case, so that the zero handle count below covers the earlier database
    // as well as the bad file.
    Open("good");
    EXPECT_EQ(RecordOf([&] { Open("bad"); }), HostError(c.number, "Unknown Error Opening Database"))
        << c.what;
    EXPECT_FALSE(IsOpen()) << c.what;
    EXPECT_EQ(env_.OpenCount(), 0u) << c.what;
  }
}

TEST_F(OpenTest, AFileTheHostWillNotShareIsReportedWithTheHostsNumber) {
  env_.PutFile("ro", CityAgeHeader());
  env_.SetReadOnly("ro", true);
  // The file passes the existence test, so the refusal comes from the shared open and keeps the
  // host's 70 instead of becoming 180.
  EXPECT_EQ(RecordOf([&] { Open("ro"); }), HostError(70, "Unknown Error Opening Database"));
  EXPECT_FALSE(IsOpen());

  // A file another opener is still creating admits no second writer.
  const host::Handle creator = env_.FreeHandle();
  env_.OpenForWriting(creator, "busy");
  EXPECT_EQ(RecordOf([&] { Open("busy"); }), HostError(70, "Unknown Error Opening Database"));
  EXPECT_FALSE(IsOpen());
  // This handle was opened directly on the host, so no database object will close it; the count
  // below reaches zero only after this.
  env_.Close(creator);
  EXPECT_EQ(env_.OpenCount(), 0u);
}

TEST_F(OpenTest, OpeningAgainClosesTheFirstFile) {
  env_.PutFile("a", CityAgeHeader());
  env_.PutFile("b", testing::HeaderOf({{"Name", 10, 12}}));
  Open("a");
  Open("b");
  EXPECT_EQ(env_.OpenCount(), 1u);
  EXPECT_EQ(db_.DatabaseName(), "b");
  // HeaderOf puts the Deleted field ahead of the one named here, hence 2.
  EXPECT_EQ(db_.FieldCount(), 2);
  env_.Delete("a");  // nobody holds a any more
}

TEST_F(OpenTest, CloseDataBaseClosesOnceAndIsHarmlessAfter) {
  env_.PutFile("db", CityAgeHeader());
  db_.CloseDataBase();  // nothing open: nothing happens
  Open("db");
  db_.CloseDataBase();
  EXPECT_EQ(env_.OpenCount(), 0u);
  db_.CloseDataBase();
  EXPECT_EQ(RecordOf([&] { db_.DatabaseName(); }), CatalogueError(220, "Database Not Open"));
}

TEST_F(OpenTest, TheObjectLetsGoOfItsFileWhenItEnds) {
  env_.PutFile("db", CityAgeHeader());
  {
    // CloseDataBase is deliberately not called: leaving the scope has to release the handle by
    // itself.
    Tessel scoped(env_);
    std::string path = "db";
    scoped.OpenDataBase(path);
    EXPECT_EQ(env_.OpenCount(), 1u);
  }
  EXPECT_EQ(env_.OpenCount(), 0u);
  env_.Delete("db");
}

}  // namespace
}  // namespace tessel
