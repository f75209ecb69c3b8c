// A full disk, made with a small file-size limit in a child process: the
// append that meets the limit fails with the host's "Disk full", and the file
// keeps only whole records, every one as it was written.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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

using records_testing::CityAge;
using records_testing::CityAgeRecord;
using records_testing::HeaderOf;

constexpr int64_t kHeaderLen = 89;
constexpr int64_t kRecordLen = 34;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string CityOf(int i) { return "city " + std::to_string(i); }

struct Outcome {
  int appended = -1;  // records whose Update returned
  int error = 0;      // the number of the error that ended the appends
};

// In a child limited to `limit` bytes per file: opens `path` and appends
// records until a call fails, and reports how far it got.
Outcome AppendUntilFull(const std::string& path, rlim_t limit) {
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    const rlimit small{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(2);
    Outcome o;
    o.appended = 0;
    try {
      Tessel db;
      std::string p = path;
      db.OpenDataBase(p);
      for (int i = 0; i < 1000; ++i) {
        db.AddNew();
        Variant city(CityOf(i)), age(static_cast<int16_t>(i));
        db.put_Field(Variant("City"), city);
        db.put_Field(Variant("Age"), age);
        db.Update();
        ++o.appended;
      }
    } catch (const Error& e) {
      o.error = e.number();
    } catch (...) {
      o.error = -1;
    }
    if (write(out[1], &o, sizeof o) != static_cast<ssize_t>(sizeof o)) _exit(3);
    _exit(0);
  }
  close(out[1]);
  Outcome o;
  EXPECT_EQ(read(out[0], &o, sizeof o), static_cast<ssize_t>(sizeof o));
  close(out[0]);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  return o;
}

class DiskFull : public ::testing::TestWithParam<int64_t> {
 protected:
  void SetUp() override {
    path_ = (std::filesystem::temp_directory_path() /
             ("tessel_full_" + std::to_string(getpid()) + ".tdb"))
                .string();
    std::ofstream(path_, std::ios::binary) << HeaderOf(CityAge());
  }
  void TearDown() override { std::filesystem::remove(path_); }
  std::string path_;
};

// The limit lies this many bytes past the end of record 5: on a record
// boundary, or inside record 6, so the write that meets it is cut short.
TEST_P(DiskFull, TheFailedAppendLeavesOnlyWholeRecords) {
  const int64_t limit = kHeaderLen + 5 * kRecordLen + GetParam();
  const Outcome o = AppendUntilFull(path_, static_cast<rlim_t>(limit));
  EXPECT_EQ(o.error, 61) << "Disk full";
  EXPECT_EQ(o.appended, 5);

  const std::string file = ReadFile(path_);
  ASSERT_EQ(file.size(), static_cast<size_t>(kHeaderLen + o.appended * kRecordLen))
      << "the failed append left part of a record";
  EXPECT_EQ(file.substr(0, kHeaderLen), HeaderOf(CityAge()));
  for (int i = 0; i < o.appended; ++i) {
    EXPECT_EQ(file.substr(kHeaderLen + i * kRecordLen, kRecordLen),
              CityAgeRecord(0, CityOf(i), static_cast<int16_t>(i)))
        << "record " << i + 1;
  }

  // Once there is room again the database takes appends as before.
  Tessel db;
  std::string p = path_;
  db.OpenDataBase(p);
  db.AddNew();
  Variant city("after"), age(int16_t{99});
  db.put_Field(Variant("City"), city);
  db.put_Field(Variant("Age"), age);
  db.Update();
  EXPECT_EQ(db.get_RecordCount(), o.appended + 1);
  EXPECT_EQ(db.get_Record(), o.appended + 1);
}

INSTANTIATE_TEST_SUITE_P(LimitPlacement, DiskFull, ::testing::Values(0, 1, 17, 33),
                         [](const auto& info) { return "Plus" + std::to_string(info.param); });

}  // namespace
}  // namespace tessel
