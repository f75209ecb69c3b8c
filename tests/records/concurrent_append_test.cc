// Several processes append to one database file at the same time, each
// through its own object on the real file system. Every record must land
// whole at the true end of the file: none lost, none overwritten, none torn.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "tessel/tessel.hpp"
#include "engine/records/records_test_util.hpp"

namespace tessel {
namespace {

using records_testing::CityAge;
using records_testing::HeaderOf;

// Forks kProcesses writers that block on a pipe until the parent has started them all, then
// releases them to append together. Each writer puts its own number in the Deleted field and its
// loop index in Age, and builds City from both, so a record names its origin twice. The parent
// waits for the writers, reads the file back raw, and rebuilds each record from the numbers found
// in it to compare the bytes. The header must be on disk before the fork, since the writers only
// open the file.
constexpr int kProcesses = 4;
constexpr int kRecordsEach = 3000;
constexpr int32_t kHeaderLen = 89;
constexpr int32_t kRecordLen = 34;

std::string CityOf(int writer, int i) { return "w" + std::to_string(writer) + " r" + std::to_string(i); }

// The child's whole life: wait for the start, append, report by exit code.
[[noreturn]] void AppendAll(const std::string& path, int writer, int startFd) {
  char go;
  // Blocks until the parent writes its start bytes, of which each child takes one. If the write
  // ends are all closed without a byte left, read gives 0 and the child leaves with code 2 instead
  // of hanging.
  if (read(startFd, &go, 1) != 1) _exit(2);
  try {
    Tessel db;
    std::string p = path;
    db.OpenDataBase(p);
    for (int i = 0; i < kRecordsEach; ++i) {
      db.AddNew();
      Variant deleted(static_cast<int16_t>(writer)), city(CityOf(writer, i)),
          age(static_cast<int16_t>(i));
      db.put_Field(Variant(int16_t{1}), deleted);
      db.put_Field(Variant("City"), city);
      db.put_Field(Variant("Age"), age);
      db.Update();
      // The record just appended is current and holds what was written.
      if (db.get_Field(Variant("Age")).ToI2() != i) _exit(3);
    }
    db.CloseDataBase();
  } catch (...) {
    _exit(1);
  }
  // _exit skips the exit handlers and the buffered output inherited from the test process, which
  // would otherwise run or be flushed a second time here.
  _exit(0);
}

TEST(ConcurrentAppend, EveryProcessesRecordsArePresentAndWhole) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("tessel_append_" + std::to_string(getpid()) + ".tdb"))
          .string();
  {
    std::ofstream out(path, std::ios::binary);
    out << HeaderOf(CityAge());
  }
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  pid_t children[kProcesses];
  for (int w = 0; w < kProcesses; ++w) {
    children[w] = fork();
    ASSERT_GE(children[w], 0);
    if (children[w] == 0) {
      close(start[1]);
      AppendAll(path, w + 1, start[0]);
    }
  }
  close(start[0]);
  const std::string go(kProcesses, 'g');
  ASSERT_EQ(write(start[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
  close(start[1]);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed: " << status;
  }

  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  // 89 + 4 * 3000 * 34 = 408,089 bytes. One append landing on top of another would leave the file
  // 34 bytes short.
  ASSERT_EQ(file.size(), static_cast<size_t>(kHeaderLen + kProcesses * kRecordsEach * kRecordLen));
  EXPECT_EQ(file.substr(0, kHeaderLen), HeaderOf(CityAge()));

  std::set<std::pair<int, int>> seen;
  for (size_t at = kHeaderLen; at < file.size(); at += kRecordLen) {
    const std::string record = file.substr(at, kRecordLen);
    // Both numbers are stored low byte first: an index of 2999 is the bytes B7 0B, read back as
    // 183 + 11 * 256.
    const int writer = static_cast<unsigned char>(record[0]) | (static_cast<unsigned char>(record[1]) << 8);
    const int i = static_cast<unsigned char>(record[32]) | (static_cast<unsigned char>(record[33]) << 8);
    ASSERT_EQ(record, records_testing::CityAgeRecord(static_cast<int16_t>(writer), CityOf(writer, i),
                                             static_cast<int16_t>(i)))
        << "torn or foreign record at offset " << at;
    EXPECT_TRUE(seen.insert({writer, i}).second) << "record written twice: " << writer << "/" << i;
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kProcesses * kRecordsEach));
}

}  // namespace
}  // namespace tessel
