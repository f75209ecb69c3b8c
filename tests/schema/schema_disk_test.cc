// Creating and opening databases on the real file system, with other
// processes holding the same file.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include <tessel/tessel.hpp>
#include "engine/testing/expect_error.hpp"

namespace tessel {
namespace {

using testing::CatalogueError;
using testing::CityAgeHeader;
using testing::HostError;
using testing::RecordOf;

// Runs the database object against real files in a fresh temporary folder for each test and
// compares the raw bytes on disk with the expected header. DefineCityAge has to come before the
// first Create; a refused Create keeps the definition, so the call can simply be repeated.
// OtherProcess supplies a second holder of the file: its constructor returns once the child has
// reported whether the open worked, and End returns once the child is gone. Tests that need a file
// in a given state write it raw, without going through the object.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces any earlier contents. The temporary stream is closed at the end of the statement, so
// the bytes are in the file when this returns.
void Spill(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A child process with the database open in its own Tessel until released;
// on release it appends `append` raw bytes first.
class OtherProcess {
 public:
  explicit OtherProcess(const std::string& path) {
    // ready_ carries the child's answer to the parent and go_ carries the release back. Both must
    // exist before the fork for the two processes to share them.
    if (pipe(ready_) != 0 || pipe(go_) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      char ok = 'y';
      try {
        Tessel db;
        std::string p = path;
        db.OpenDataBase(p);
        (void)!write(ready_[1], &ok, 1);
        // The child stays here with db still in scope, which is what keeps the database open until
        // End writes a byte.
        char c;
        (void)!read(go_[0], &c, 1);
      } catch (...) {
        ok = 'n';
        (void)!write(ready_[1], &ok, 1);
      }
      // Leaves without returning into the child's copy of the running test.
      _exit(0);
    }
    // Starts as 0, so a child that reports nothing counts as not opened.
    char ok = 0;
    (void)!read(ready_[0], &ok, 1);
    opened_ = ok == 'y';
  }
  ~OtherProcess() { End(); }
  bool opened() const { return opened_; }
  void End() {
    // The destructor calls End again after a test has called it; pid_ set to 0 makes the second
    // call do nothing, so no descriptor is closed twice.
    if (pid_ <= 0) return;
    char c = 'x';
    (void)!write(go_[1], &c, 1);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
    for (int fd : {ready_[0], ready_[1], go_[0], go_[1]}) close(fd);
  }

 private:
  int ready_[2], go_[2];
  pid_t pid_ = 0;
  bool opened_ = false;
};

class SchemaOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // literal.
    char tmpl[] = "/tmp/tessel-schema-XXXXXX";
    root_ = mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  void DefineCityAge() {
    db_.StartCreate();
    std::string city = "City", age = "Age";
    int16_t text = 10, width = 30, integer = 3, zero = 0;
    db_.AddField(city, text, width);
    db_.AddField(age, integer, zero);
  }
  void Create(const std::string& name, int16_t overwrite) {
    std::string p = Path(name);
    db_.CreateDataBase(p, overwrite);
  }

  std::string root_;
  Tessel db_;
};

TEST_F(SchemaOnDisk, CreatesAndOpensTheCityAgeFile) {
  DefineCityAge();
  Create("cities.tdb", 0);
  EXPECT_EQ(Slurp(Path("cities.tdb")), CityAgeHeader());
  std::string p = Path("cities.tdb");
  db_.OpenDataBase(p);
  // City and Age, plus the Deleted field that comes ahead of them.
  EXPECT_EQ(db_.FieldCount(), 3);
  EXPECT_EQ(db_.get_RecordCount(), 0);
  // Nothing is left of the name test's probe.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_), {}), 1);
}

TEST_F(SchemaOnDisk, MissingFolderAndPlainFolderAreInvalidNames) {
  std::filesystem::create_directory(Path("folder"));
  DefineCityAge();
  EXPECT_EQ(RecordOf([&] { Create("nofolder/db", 1); }),
            CatalogueError(140, "Invalid Database Name"));
  EXPECT_EQ(RecordOf([&] { Create("folder", 1); }), CatalogueError(140, "Invalid Database Name"));
  EXPECT_TRUE(std::filesystem::is_directory(Path("folder")));
  std::string folder = Path("folder");
  EXPECT_EQ(RecordOf([&] { db_.OpenDataBase(folder); }),
            CatalogueError(180, "Database Does Not Exist"));
}

TEST_F(SchemaOnDisk, OverwriteIsRefusedWhileAnotherProcessHasTheDatabaseOpen) {
  // Two raw records after the header make the file 89 + 68 = 157 bytes, so even an overwrite with
  // the same fields would show.
  const std::string old = CityAgeHeader() + std::string(2 * 34, 'r');
  Spill(Path("db"), old);
  OtherProcess other(Path("db"));
  ASSERT_TRUE(other.opened());
  DefineCityAge();
  EXPECT_EQ(RecordOf([&] { Create("db", 1); }), HostError(70, "Permission denied"));
  EXPECT_EQ(Slurp(Path("db")), old) << "the other process's file is untouched";
  other.End();
  Create("db", 1);
  EXPECT_EQ(Slurp(Path("db")), CityAgeHeader());
}

TEST_F(SchemaOnDisk, RecordCountFollowsWhatOthersAppend) {
  Spill(Path("db"), CityAgeHeader());
  std::string p = Path("db");
  db_.OpenDataBase(p);
  // Adds 122 bytes behind the open object's back: 122 / 34 gives 3, and the 20 bytes left over are
  // not counted as a record.
  std::ofstream(Path("db"), std::ios::binary | std::ios::app) << std::string(3 * 34 + 20, 'r');
  EXPECT_EQ(db_.get_RecordCount(), 3);
}

TEST_F(SchemaOnDisk, AFileCutShorterThanItsHeaderCountsNoRecords) {
  Spill(Path("db"), CityAgeHeader() + std::string(34, 'r'));
  std::string p = Path("db");
  db_.OpenDataBase(p);
  EXPECT_EQ(db_.get_RecordCount(), 1);
  std::filesystem::resize_file(Path("db"), 50);
  EXPECT_EQ(db_.get_RecordCount(), -1);  // (50 - 89) / 34, toward zero
  // Still shorter than the header, but (80 - 89) / 34 is cut to 0 where the 50-byte file gave -1.
  std::filesystem::resize_file(Path("db"), 80);
  EXPECT_EQ(db_.get_RecordCount(), 0);
}

TEST_F(SchemaOnDisk, AnUnreadableHeaderIsAFailedOpen) {
  Spill(Path("short"), CityAgeHeader().substr(0, 60));
  std::string p = Path("short");
  EXPECT_EQ(RecordOf([&] { db_.OpenDataBase(p); }),
            HostError(62, "Unknown Error Opening Database"));
  // The failed open let go of the file: it can be replaced at once.
  DefineCityAge();
  Create("short", 1);
  EXPECT_EQ(Slurp(Path("short")), CityAgeHeader());
}

}  // namespace
}  // namespace tessel
