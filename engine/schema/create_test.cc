// Defining a table and creating its file: AddField's checks in their order,
// what CreateDataBase writes, and the state every failure leaves.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tessel/tessel.hpp"
#include "engine/testing/expect_error.hpp"
#include "host/fault_env.hpp"
#include "host/mem_env.hpp"

namespace tessel {
namespace {

using testing::CatalogueError;
using testing::CityAgeHeader;
using testing::HeaderOf;
using testing::HostError;
using testing::RecordOf;

// Each test gets a fresh in-memory host and one database object on it. The helpers take their
// arguments by value because AddField and CreateDataBase want modifiable references; a test that
// looks at what a call does to the caller's variables calls db_ directly.
class CreateTest : public ::testing::Test {
 protected:
  void Add(std::string name, int16_t type, int16_t length) { db_.AddField(name, type, length); }
  void Create(std::string path, int16_t overwrite = 0) { db_.CreateDataBase(path, overwrite); }
  void Open(std::string path) { db_.OpenDataBase(path); }
  void DefineCityAge() {
    db_.StartCreate();
    Add("City", 10, 30);
    Add("Age", 3, 0);
  }
  bool IsOpen() { return testing::IsOpen(db_); }

  // Declared before db_, which is built on it, so the host is constructed first and destroyed
  // last.
  host::MemEnv env_;
  Tessel db_{env_};
};

TEST_F(CreateTest, CreatesTheCityAgeFileAndLeavesItClosed) {
  DefineCityAge();
  Create("cities.tdb");
  EXPECT_EQ(env_.Contents("cities.tdb"), CityAgeHeader());
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(env_.OpenCount(), 0u);
  Open("cities.tdb");
  // The header writer puts Deleted in front of City and Age, hence 3.
  EXPECT_EQ(db_.FieldCount(), 3);
  EXPECT_EQ(db_.get_RecordCount(), 0);
}

// Rows with two faults pin the order of the checks: the 30-digit name with type 99 is too long,
// numeric and of a bad type, yet must give 100. Rows with number 0 mark the edges that are still
// accepted, such as a 25-character name and text lengths 1 and 32767.
TEST_F(CreateTest, AddFieldChecksRunInTheirOrder) {
  struct Case {
    std::string name;
    int16_t type, length;
    int32_t number;  // 0: accepted
  };
  const std::string n25(25, 'x'), n26(26, 'x');
  const Case cases[] = {
      {n25, 3, 0, 0},
      {n26, 3, 0, 100},
      {std::string(30, '1'), 99, 0, 100},  // too long before numeric before type
      {"12", 3, 0, 240},
      {"-3.5", 3, 0, 240},
      {"1E3", 3, 0, 240},
      {" 12 ", 3, 0, 240},
      {"12", 99, 0, 240},  // numeric before type
      {"A1", 3, 0, 0},
      {"", 3, 0, 0},
      {"Deleted", 3, 0, 0},
      {"Two words", 3, 0, 0},
      {"T", 0, 5, 110},
      {"T", 1, 5, 110},
      {"T", 2, 5, 110},
      {"T", 9, 5, 110},
      {"T", 11, 5, 110},
      {"T", 99, 0, 110},  // type before size
      {"T", 10, 0, 120},
      {"T", 10, -5, 120},
      {"T", 10, 1, 0},
      {"T", 10, 32767, 0},
  };
  const char* descriptions[] = {"Length of FieldName To Long", "Invalid Field Name",
                                "Invalid Field Type", "Invalid Field Size"};
  auto description = [&](int32_t n) {
    return std::string(n == 100 ? descriptions[0] : n == 240 ? descriptions[1]
                       : n == 110 ? descriptions[2] : descriptions[3]);
  };
  for (const Case& c : cases) {
    // A new definition for each row, so no field of an earlier row reaches the file compared
    // below.
    db_.StartCreate();
    std::string name = c.name;
    int16_t type = c.type, length = c.length;
    if (c.number == 0) {
      db_.AddField(name, type, length);
    } else {
      EXPECT_EQ(RecordOf([&] { db_.AddField(name, type, length); }),
                CatalogueError(c.number, description(c.number)))
          << '"' << c.name << "\" type " << c.type << " length " << c.length;
      EXPECT_EQ(length, c.length) << "a failed AddField leaves the caller's length";
    }
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(type, c.type);
    // What the definition holds shows in the file: the field on success, the
    // single blank entry after a failure.
    Create("db", 1);
    // The checks raise before the catalogue is extended, so a refused field leaves the one blank
    // entry StartCreate made. Only type 10 keeps its length; the others are written with 0.
    const std::string expected =
        c.number == 0 ? HeaderOf({{c.name, c.type, c.type == 10 ? c.length : int16_t{0}}})
                      : HeaderOf({});
    EXPECT_EQ(env_.Contents("db"), expected) << '"' << c.name << "\" type " << c.type;
  }
}

TEST_F(CreateTest, ANonTextLengthIsSetToZeroInTheCallersVariable) {
  db_.StartCreate();
  std::string name = "Age";
  int16_t type = 3, length = 99;
  // Called without the Add helper, whose by-value copy would hide the length written back.
  db_.AddField(name, type, length);
  EXPECT_EQ(length, 0);
  Create("db");
  EXPECT_EQ(env_.Contents("db"), HeaderOf({{"Age", 3, 0}}));
}

TEST_F(CreateTest, AnEmptyDefinitionWritesTwoDescriptors) {
  db_.StartCreate();
  Create("db");
  // StartCreate leaves the catalogue with one blank entry, which is written after Deleted: two
  // descriptors, though no field was added.
  EXPECT_EQ(env_.Contents("db"), HeaderOf({}));
  Open("db");
  EXPECT_EQ(db_.FieldCount(), 2);
  int16_t second = 2;
  EXPECT_EQ(db_.FieldType(second), 0);
  EXPECT_EQ(db_.FieldName(second), std::string(25, ' '));
}

TEST_F(CreateTest, AnExistingFileIsKeptUnlessOverwriteIsAsked) {
  // The old file is longer than the new one, 2 + 2 * 29 + 40 = 100 bytes against 89, so a leftover
  // tail would show in the comparison.
  const std::string old = HeaderOf({{"Old", 4, 0}}) + std::string(40, 'r');
  DefineCityAge();
  // The flag is only compared with 0, so -1 and 2 ask for the overwrite just as 1 does.
  for (int16_t overwrite : {int16_t{1}, int16_t{-1}, int16_t{2}}) {
    env_.PutFile("db", old);
    EXPECT_EQ(RecordOf([&] { Create("db", 0); }), CatalogueError(160, "Database Already Exists"));
    EXPECT_EQ(env_.Contents("db"), old) << "byte for byte";
    Create("db", overwrite);
    EXPECT_EQ(env_.Contents("db"), CityAgeHeader()) << "overwrite " << overwrite;
  }
}

TEST_F(CreateTest, APathWhereNoFileCanBeIsInvalidDatabaseName) {
  env_.MakeFolder("folder");
  DefineCityAge();
  // Overwriting is asked for, yet both paths end in 140: the exclusive create fails, and the
  // second look still finds no file at the name.
  for (const char* path : {"missing/db", "folder"}) {
    EXPECT_EQ(RecordOf([&] { Create(path, 1); }), CatalogueError(140, "Invalid Database Name"))
        << path;
    EXPECT_FALSE(env_.Contents(path).has_value()) << path;
  }
  EXPECT_EQ(env_.Attributes("folder"), host::kAttrFolder);
  EXPECT_EQ(env_.OpenCount(), 0u);
}

TEST_F(CreateTest, CreatingClosesAnOpenDatabaseEvenWhenItFails) {
  env_.PutFile("open.tdb", CityAgeHeader());
  env_.PutFile("taken", "x");
  DefineCityAge();
  struct Case {
    const char* path;
    int32_t number;
  };
  // One path fails at the create, one at the look for an existing file, and one succeeds. The open
  // database is closed in all three because CreateDataBase closes it before it checks anything.
  for (const Case& c : {Case{"missing/db", 140}, Case{"taken", 160}, Case{"new", 0}}) {
    Open("open.tdb");
    if (c.number) {
      EXPECT_EQ(RecordOf([&] { Create(c.path); }).number, c.number) << c.path;
    } else {
      Create(c.path);
    }
    EXPECT_FALSE(IsOpen()) << c.path;
    EXPECT_EQ(env_.OpenCount(), 0u) << c.path;
  }
}

TEST_F(CreateTest, StartCreateClosesAnOpenDatabase) {
  env_.PutFile("db", CityAgeHeader());
  Open("db");
  // The close has to come with StartCreate, since AddField refuses with 55 while a database is
  // open.
  db_.StartCreate();
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(env_.OpenCount(), 0u);
}

TEST_F(CreateTest, OneDefinitionWritesIdenticalFilesAndCanBeExtended) {
  DefineCityAge();
  Create("a");
  Create("b");
  EXPECT_EQ(env_.Contents("a"), env_.Contents("b"));
  // Writing a file changes neither the catalogue nor the next slot, so Born takes slot 3 behind
  // City and Age.
  Add("Born", 8, 0);
  Create("c");
  EXPECT_EQ(env_.Contents("c"), HeaderOf({{"City", 10, 30}, {"Age", 3, 0}, {"Born", 8, 0}}));
}

TEST_F(CreateTest, WithoutADefinitionNothingIsDeletedOrCreated) {
  const std::string old = CityAgeHeader() + std::string(34, 'r');
  env_.PutFile("db", old);
  // The missing definition is noticed before the file is looked for, so the flag and the file's
  // existence make no difference to the error.
  for (int16_t overwrite : {int16_t{0}, int16_t{1}}) {
    EXPECT_EQ(RecordOf([&] { Create("db", overwrite); }), HostError(9, "Subscript out of range"));
    EXPECT_EQ(env_.Contents("db"), old);
    EXPECT_EQ(RecordOf([&] { Create("fresh", overwrite); }), HostError(9, "Subscript out of range"));
    EXPECT_FALSE(env_.Contents("fresh").has_value());
  }
  EXPECT_EQ(env_.OpenCount(), 0u);
}

TEST_F(CreateTest, AddFieldWithoutADefinitionIsSubscriptOutOfRange) {
  std::string name = "Age";
  int16_t type = 3, length = 99;
  EXPECT_EQ(RecordOf([&] { db_.AddField(name, type, length); }),
            HostError(9, "Subscript out of range"));
  EXPECT_EQ(length, 0);  // the checks passed and the length was already set
  // And the field was not kept anywhere: a definition started now is empty.
  db_.StartCreate();
  Create("db");
  EXPECT_EQ(env_.Contents("db"), HeaderOf({}));
}

TEST_F(CreateTest, AddFieldLeavesAnOpenDatabaseAlone) {
  // A City/Age record is 2 + 30 + 2 = 34 bytes, so the filler counts as three records.
  env_.PutFile("db", CityAgeHeader() + std::string(3 * 34, 'r'));
  Open("db");
  std::string name = "Extra";
  int16_t type = 10, length = 7;
  EXPECT_EQ(RecordOf([&] { db_.AddField(name, type, length); }),
            HostError(55, "File already open"));
  EXPECT_EQ(length, 7);
  // The open catalogue and its layout are as they were.
  EXPECT_EQ(db_.FieldCount(), 3);
  int16_t first = 1;
  EXPECT_EQ(db_.FieldName(first), "Deleted" + std::string(18, ' '));
  EXPECT_EQ(db_.get_RecordCount(), 3);
  // An argument error is still reported first.
  int16_t bad_type = 99;
  // Type 99 is refused before the open database is noticed, so 110 comes and not 55.
  EXPECT_EQ(RecordOf([&] { db_.AddField(name, bad_type, length); }).number, 110);
}

TEST_F(CreateTest, AnOpenedCatalogueWrittenAgainNamesDeletedTwice) {
  env_.PutFile("db", CityAgeHeader());
  Open("db");
  // Closing keeps the catalogue, which was read from the file with Deleted as its entry 1. The
  // header writer adds its own Deleted in front, so the copy has four descriptors.
  db_.CloseDataBase();
  Create("copy");
  EXPECT_EQ(env_.Contents("copy"),
            HeaderOf({{"Deleted", 3, 0}, {"City", 10, 30}, {"Age", 3, 0}}));
}

TEST_F(CreateTest, ADeleteTheHostRefusesReachesTheCallerAndKeepsTheFile) {
  const std::string old = CityAgeHeader() + std::string(34, 'r');
  env_.PutFile("db", old);
  Tessel reader(env_);
  std::string path = "db";
  // The second object keeps the file open, so the exclusive open that starts an overwrite is
  // refused with 70, before anything is written.
  reader.OpenDataBase(path);
  DefineCityAge();
  // The extra field makes the new header differ from the old one, so even a partial overwrite
  // would show.
  Add("More", 4, 0);
  EXPECT_EQ(RecordOf([&] { Create("db", 1); }), HostError(70, "Permission denied"));
  EXPECT_EQ(env_.Contents("db"), old);
  EXPECT_EQ(reader.get_RecordCount(), 1);
}

TEST_F(CreateTest, ADescriptorCountBeyondSixteenBitsIsOverflowAndKeepsTheOldFile) {
  const std::string old = CityAgeHeader();
  env_.PutFile("db", old);
  db_.StartCreate();
  // AddField does not compare names, so one name can serve for all the fields. With Deleted in
  // front, 32766 of them make 32767 descriptors, the largest 16-bit count.
  for (int i = 0; i < 32766; ++i) Add("F", 3, 0);
  Create("max", 1);  // N = 32767 still fits
  EXPECT_EQ(env_.Contents("max")->size(), static_cast<size_t>(2 + 29 * 32767));
  Add("F", 3, 0);
  // 32768 descriptors no longer fit. The count is checked before the old file is touched, so it
  // must come through unchanged.
  EXPECT_EQ(RecordOf([&] { Create("db", 1); }), HostError(6, "Overflow"));
  EXPECT_EQ(env_.Contents("db"), old);
}

// Another user of a shared folder who puts a link at the name, to a file of
// the creator's outside it, at any step of the creation, has that file
// written through never: the file is made by one exclusive create, and
// written through its handle.
TEST(CreateOnDisk, ANameReplacedByALinkAtAnyStepIsNeverWrittenThrough) {
  namespace fs = std::filesystem;
  // mkdtemp writes the chosen name over the X's, so this has to be a modifiable array.
  char tmpl[] = "/tmp/tessel-create-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const std::string victim = (dir / "victim").string();
  const std::string name = (dir / "shared" / "new.tdb").string();
  const std::string kTheirs = "the creator's other file";
  const auto contents = [](const std::string& path) {
    std::stringstream all;
    all << std::ifstream(path, std::ios::binary).rdbuf();
    return all.str();
  };
  std::unique_ptr<host::Env> posix = host::NewPosixEnv();
  for (const int16_t overwrite : {int16_t{0}, int16_t{1}}) {
    // Each round repeats the whole creation with the link put one host call later. If a creation
    // makes 5 calls, rounds 1 to 5 try each gap and round 6 ends the loop.
    for (int64_t n = 1;; ++n) {
      SCOPED_TRACE(::testing::Message() << "overwrite " << overwrite << ", link put before host call " << n);
      fs::remove_all(dir / "shared");
      fs::create_directory(dir / "shared");
      // Written anew each round, so the comparison below speaks for this round alone.
      std::ofstream(victim, std::ios::binary) << kTheirs;
      host::FaultEnv env(*posix);
      int64_t calls = 0;
      env.BeforeEachCall([&](std::string_view) {
        // Acts once, just before the n-th call; the calls before and after it run undisturbed.
        if (++calls != n) return;
        ::unlink(name.c_str());
        // symlink fails on a name that is taken, so whatever stands there is unlinked first; that
        // result is ignored because there may be nothing yet.
        ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0);
      });
      Tessel db(env);
      db.StartCreate();
      std::string field = "City";
      int16_t type = 10, width = 30;
      db.AddField(field, type, width);
      std::string path = name;
      int16_t asked = overwrite;
      try {
        db.CreateDataBase(path, asked);
      } catch (const Error&) {
        // Refusing is fine; writing through the link is not.
      }
      EXPECT_EQ(contents(victim), kTheirs);
      // Fewer than n calls means the link was never put in place, so every step has had its turn.
      if (calls < n) break;  // the creation ended before the n-th call
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tessel
