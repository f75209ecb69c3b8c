// Limits met from outside the object: the largest record count there is, and
// a disk that fills while an existing database is overwritten. Each is
// refused with the file as it was.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tessel/error.hpp"
#include "tessel/tessel.hpp"
#include "engine/records/records_test_util.hpp"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using records_testing::CityAge;
using records_testing::CityAgeRecord;
using records_testing::HeaderOf;
using records_testing::RawHeaderOf;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class FileLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tessel-limits-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }

  int32_t ErrorOfUpdate(Tessel& db) {
    try {
      db.Update();
    } catch (const Error& e) {
      return e.number();
    }
    return 0;
  }

  fs::path dir_;
};

// A file of 2,147,483,647 two-byte records (sparse, so it takes no room):
// one more append is refused with 6 "Overflow", and the file keeps its
// length, so a caller that retries adds no record. One record below the
// limit the append is made and is the last one that can be named.
TEST_F(FileLimits, AnAppendBeyondTheLargestRecordCountIsRefused) {
  const std::string header = RawHeaderOf({{"Deleted", 3}});
  const fs::path path = dir_ / "full.tdb";
  std::ofstream(path, std::ios::binary) << header;
  const auto full = static_cast<uintmax_t>(header.size()) + 2 * static_cast<uintmax_t>(INT32_MAX);
  std::error_code ec;
  fs::resize_file(path, full - 2, ec);
  if (ec) GTEST_SKIP() << "no sparse 4 GiB file here: " << ec.message();

  Tessel db;
  std::string p = path.string();
  db.OpenDataBase(p);
  db.AddNew();
  EXPECT_EQ(ErrorOfUpdate(db), 0);
  EXPECT_EQ(db.get_Record(), INT32_MAX);
  EXPECT_EQ(fs::file_size(path), full);
  for (int attempt = 0; attempt < 2; ++attempt) {
    db.AddNew();
    EXPECT_EQ(ErrorOfUpdate(db), 6);
    EXPECT_EQ(fs::file_size(path), full);
  }
  EXPECT_EQ(db.get_Record(), INT32_MAX);  // the cursor stays where the last append left it
}

// The disk fills (a file-size limit, in a child) while a database is
// overwritten: CreateDataBase fails with 61, the old database is there,
// whole, and nothing is left beside it.
TEST_F(FileLimits, AnOverwriteOnAFullDiskKeepsTheOldDatabase) {
  const fs::path path = dir_ / "old.tdb";
  const std::string old = HeaderOf(CityAge()) + CityAgeRecord(0, "Paris", 1) + CityAgeRecord(0, "Rome", 2);
  std::ofstream(path, std::ios::binary) << old;
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{40, 40};  // room for less than the new header
    setrlimit(RLIMIT_FSIZE, &limit);
    Tessel db;
    db.StartCreate();
    std::string name = "Name";
    int16_t text = 10, width = 20, overwrite = 1;
    db.AddField(name, text, width);
    std::string p = path.string();
    try {
      db.CreateDataBase(p, overwrite);
    } catch (const Error& e) {
      _exit(e.number());
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 61);
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_FALSE(fs::exists(dir_ / "old.tdb.tessel-new"));
}

}  // namespace
}  // namespace tessel
