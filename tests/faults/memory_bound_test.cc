// Memory bounded by what a file honestly needs. A crafted header announcing
// records of about 1 GiB is refused at every entry that opens a file, under a
// memory limit far below that; a record just under the record-size limit is
// moved to, found and rewritten holding one copy of the record, not two.
// Each case runs in a child process under an address-space limit.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tessel/error.hpp"
#include "tessel/tessel.hpp"
#include "engine/maintenance/pack.hpp"
#include "engine/records/record_file.hpp"
#include "engine/records/record_limit.hpp"
#include "engine/records/records_test_util.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define TESSEL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSEL_UNDER_ASAN 1
#endif
#endif

namespace tessel {
namespace {

namespace fs = std::filesystem;
using records_testing::RawHeaderOf;
using records_testing::TestField;

constexpr int16_t kWidest = 32767;

// The process's address space now, in bytes.
int64_t AddressSpace() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0;
  if (f == nullptr || std::fscanf(f, "%ld", &pages) != 1) pages = 0;
  if (f != nullptr) std::fclose(f);
  return static_cast<int64_t>(pages) * sysconf(_SC_PAGESIZE);
}

// Runs `body` in a child whose address space may grow by at most `room`
// bytes; returns its exit status (0 when body returned true).
int UnderMemoryLimit(int64_t room, const std::function<bool()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    const auto limit = static_cast<rlim_t>(AddressSpace() + room);
    const rlimit rl{limit, limit};
    if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(3);
    try {
      _exit(body() ? 0 : 1);
    } catch (...) {
      _exit(2);
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

int32_t ErrorOf(const std::function<void()>& op) {
  try {
    op();
  } catch (const Error& e) {
    return e.number();
  }
  return 0;
}

class MemoryBound : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef TESSEL_UNDER_ASAN
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here allows";
#endif
    char tmpl[] = "/tmp/tessel-memory-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // A header of Deleted and `texts` text fields of `width`, then `records`
  // records of zeros (sparse: the file takes no room for them).
  std::string Make(const std::string& name, int texts, int16_t width, int64_t records) {
    std::vector<TestField> fields = {{"Deleted", 3}};
    for (int i = 1; i <= texts; ++i) fields.push_back({"T" + std::to_string(i), 10, width});
    const std::string header = RawHeaderOf(fields);
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << header;
    const int64_t R = 2 + static_cast<int64_t>(texts) * width;
    fs::resize_file(path, header.size() + static_cast<uintmax_t>(records * R));
    return path.string();
  }

  fs::path dir_;
};

// 32,766 descriptors: Deleted and 32,765 texts of width 32,767, records of
// 1.07 GB. Every entry refuses the file with 7 inside 256 MiB.
TEST_F(MemoryBound, ACraftedHeaderIsRefusedAtEveryOpen) {
  const std::string empty = Make("crafted.tdb", 32765, kWidest, 0);
  const std::string one = Make("crafted1.tdb", 32765, kWidest, 1);
  constexpr int64_t kRoom = int64_t{256} << 20;
  for (const std::string& path : {empty, one}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(UnderMemoryLimit(kRoom, [&] {
                Tessel db;
                std::string p = path;
                const bool refused = ErrorOf([&] { db.OpenDataBase(p); }) == 7 &&
                                     ErrorOf([&] { db.OpenDataBaseForReading(p); }) == 7;
                // Nothing is open afterwards, so no move can reach a record.
                return refused && ErrorOf([&] { db.MoveNext(); }) == 220;
              }),
              0);
    EXPECT_EQ(UnderMemoryLimit(kRoom, [&] {
                return ErrorOf([&] { RecordFile file(host::DefaultEnv(), path); }) == 7 &&
                       ErrorOf([&] { Pack(host::DefaultEnv(), path, true); }) == 7;
              }),
              0);
  }
}

// Records of 1,900 texts of width 32,767 (62 MB, under the 64 MiB limit):
// moves both ways, Record, a find and an overwrite all run with room for the
// record's bytes and its decoded values, not for two records.
TEST_F(MemoryBound, ALargeRecordIsReadAndWrittenOneCopyAtATime) {
  const std::string path = Make("large.tdb", 1900, kWidest, 3);
  const int64_t R = 2 + int64_t{1900} * kWidest;
  ASSERT_LE(R, kDefaultMaxRecordBytes);
  const int status = UnderMemoryLimit(R * 3 / 2 + (int64_t{32} << 20), [&] {
    Tessel db;
    std::string p = path;
    db.OpenDataBase(p);
    db.MoveFirst();
    db.MoveNext();
    db.MoveNext();
    if (db.get_Record() != 3 || db.get_EOF() != -1) return false;
    db.MovePrevious();
    if (db.get_Record() != 2 || db.get_EOF() != 0) return false;
    int32_t first = 1;
    db.put_Record(first);
    std::string field = "T1900", comparison = "=";
    Variant item("x");
    db.FindFirst(field, comparison, item);
    if (db.get_NoMatch() != -1) return false;
    Variant x("x");
    db.put_Field(Variant("T1900"), x);
    db.Update();
    db.FindFirst(field, comparison, item);
    return db.get_NoMatch() == 0 && db.get_Record() == 1;
  });
  EXPECT_EQ(status, 0);
}

// The limit is the process's to set: a file over it is refused, one at it
// opens.
TEST_F(MemoryBound, TheRecordSizeLimitIsASetting) {
  const std::string path = Make("small.tdb", 1, 100, 1);  // records of 102 bytes
  const int64_t saved = MaxRecordBytes();
  Tessel db;
  SetMaxRecordBytes(101);
  EXPECT_EQ(ErrorOf([&] { db.OpenDataBaseForReading(path); }), 7);
  SetMaxRecordBytes(102);
  EXPECT_EQ(ErrorOf([&] { db.OpenDataBaseForReading(path); }), 0);
  SetMaxRecordBytes(saved);
}

}  // namespace
}  // namespace tessel
