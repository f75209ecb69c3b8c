// Pack: deleted records go, the others keep their order and bytes, the
// header is kept byte for byte; a failure at any host call leaves the old
// file or the new one, whole; refused while another opener holds the file.
#include "engine/maintenance/pack.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/records/records_test_util.hpp"
#include "engine/testing/expect_error.hpp"
#include "host/fault_env.hpp"
#include "host/mem_env.hpp"

namespace tessel {
namespace {

using records_testing::CityAge;
using records_testing::CityAgeRecord;
using records_testing::HeaderOf;

const std::string kPath = "p.tdb";

// Deleted marks of every kind: 1, -1 (a client's True), 7; 0 stays.
std::string Unpacked() {
  return HeaderOf(CityAge()) + CityAgeRecord(0, "Paris", 1) + CityAgeRecord(1, "Rome", 2) +
         CityAgeRecord(0, "Oslo", 3) + CityAgeRecord(-1, "Bern", 4) + CityAgeRecord(7, "Kyiv", 5) +
         CityAgeRecord(0, "Lima", 6);
}
std::string Packed() {
  return HeaderOf(CityAge()) + CityAgeRecord(0, "Paris", 1) + CityAgeRecord(0, "Oslo", 3) +
         CityAgeRecord(0, "Lima", 6);
}

TEST(Pack, RemovesDeletedRecordsKeepingTheOrderAndEveryOtherByte) {
  host::MemEnv env;
  env.PutFile(kPath, Unpacked());
  int64_t seen = 0;
  const PackCount count = Pack(env, kPath, false, [&](int64_t n) { seen = n; });
  EXPECT_EQ(count.kept, 3);
  EXPECT_EQ(count.removed, 3);
  EXPECT_EQ(seen, 6);
  EXPECT_EQ(env.Contents(kPath), Packed());
  EXPECT_EQ(env.Contents(kPath + ".tessel-new"), std::nullopt);
  EXPECT_EQ(env.OpenCount(), 0u);
}

TEST(Pack, ManyBlocksOfRecordsKeepTheirOrder) {
  std::string before = HeaderOf(CityAge());
  std::string after = before;
  for (int i = 0; i < 70000; ++i) {  // more than one block of reads
    const std::string r = CityAgeRecord(static_cast<int16_t>(i % 3 == 1), "c" + std::to_string(i),
                                        static_cast<int16_t>(i % 30000));
    before += r;
    if (i % 3 != 1) after += r;
  }
  host::MemEnv env;
  env.PutFile(kPath, before);
  const PackCount count = Pack(env, kPath, false);
  EXPECT_EQ(count.removed, 70000 / 3);
  EXPECT_TRUE(env.Contents(kPath) == after);
}

TEST(Pack, DryRunCountsAndChangesNothing) {
  host::MemEnv env;
  env.PutFile(kPath, Unpacked());
  const host::Handle reader = env.FreeHandle();
  env.OpenShared(reader, kPath);  // a dry run only reads, beside other openers
  const PackCount count = Pack(env, kPath, true);
  env.Close(reader);
  EXPECT_EQ(count.kept, 3);
  EXPECT_EQ(count.removed, 3);
  EXPECT_EQ(env.Contents(kPath), Unpacked());
}

TEST(Pack, RefusalsChangeNothing) {
  struct Case {
    const char* what;
    std::string file;
    bool held;
    ErrorRecord error;
  };
  const Case cases[] = {
      {"another opener holds it", Unpacked(), true, testing::HostError(70, "Permission denied")},
      {"a torn tail", Unpacked() + "xyz", false, testing::HostError(59, "Bad record length")},
      {"a first field that is no number",
       records_testing::RawHeaderOf({{"Name", 10, 4}}) + "abcd", false,
       testing::HostError(13, "The first field is not a number, so it marks no record deleted")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::MemEnv env;
    env.PutFile(kPath, c.file);
    const host::Handle other = env.FreeHandle();
    if (c.held) env.OpenForReading(other, kPath);
    EXPECT_EQ(testing::RecordOf([&] { Pack(env, kPath, false); }), c.error);
    if (c.held) env.Close(other);
    EXPECT_EQ(env.Contents(kPath), c.file);
    EXPECT_EQ(env.OpenCount(), 0u);
  }
}

TEST(Pack, NothingDeletedLeavesTheFileAsItIs) {
  host::MemEnv env;
  env.PutFile(kPath, Packed());
  EXPECT_EQ(Pack(env, kPath, false).removed, 0);
  EXPECT_EQ(env.Contents(kPath), Packed());
  EXPECT_EQ(env.Contents(kPath + ".tessel-new"), std::nullopt);
}

// Every host call failing in turn, once or for good: the file is the old one
// or the packed one, whole, and nothing is left beside it unless the host
// refused the clean-up too.
TEST(Pack, AFailureAtAnyHostCallLeavesTheOldOrTheNewFileWhole) {
  for (const bool persistent : {false, true}) {
    bool completed = false;
    for (int64_t n = 1; !completed; ++n) {
      ASSERT_LT(n, 100);
      host::MemEnv mem;
      mem.PutFile(kPath, Unpacked());
      host::FaultEnv env(mem);
      env.FailNth(n, RuntimeErrc::kDiskFull, persistent);
      bool failed = false;
      try {
        Pack(env, kPath, false);
      } catch (const Error& e) {
        failed = true;
        EXPECT_EQ(e.number(), 61);
      }
      const std::string where = "call " + std::to_string(n) + " (" + env.failed_operation() + ")";
      completed = !env.fired();
      const auto file = mem.Contents(kPath);
      EXPECT_TRUE(file == Unpacked() || file == Packed()) << where;
      if (!failed) EXPECT_EQ(file, Packed()) << where;
      if (!persistent) EXPECT_EQ(mem.Contents(kPath + ".tessel-new"), std::nullopt) << where;
      EXPECT_EQ(mem.OpenCount(), 0u) << where;
    }
  }
}

// Another process holding the file open (the share rules hold between
// processes, not only between handles of one).
TEST(Pack, RefusedWhileAnotherProcessHoldsTheFile) {
  char tmpl[] = "/tmp/tessel-pack-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string path = dir + "/p.tdb";
  std::ofstream(path, std::ios::binary) << Unpacked();
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  if (child == 0) {
    std::unique_ptr<host::Env> env = host::NewPosixEnv();
    env->OpenShared(1, path);
    char c = 1;
    (void)!write(ready[1], &c, 1);
    (void)!read(release[0], &c, 1);
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  std::unique_ptr<host::Env> env = host::NewPosixEnv();
  EXPECT_EQ(testing::RecordOf([&] { Pack(*env, path, false); }),
            testing::HostError(70, "Permission denied"));
  (void)!write(release[1], &c, 1);
  int status = 0;
  waitpid(child, &status, 0);
  std::stringstream unchanged;
  unchanged << std::ifstream(path, std::ios::binary).rdbuf();
  EXPECT_EQ(unchanged.str(), Unpacked());
  EXPECT_EQ(Pack(*env, path, false).removed, 3);  // and once it is let go
  std::stringstream packed;
  packed << std::ifstream(path, std::ios::binary).rdbuf();
  EXPECT_EQ(packed.str(), Packed());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// The packed file takes the old one's place for everyone who used it: the
// same permission bits (an unusual set, so a default cannot pass for them),
// and, where the packer may give it away (root), the same owner and group.
TEST(Pack, ThePackedFileKeepsTheModeAndOwnerOfTheOld) {
  char tmpl[] = "/tmp/tessel-pack-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string path = dir + "/p.tdb";
  std::ofstream(path, std::ios::binary) << Unpacked();
  ASSERT_EQ(chmod(path.c_str(), 0604), 0);
  const bool root = geteuid() == 0;
  if (root) ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  std::unique_ptr<host::Env> env = host::NewPosixEnv();
  EXPECT_EQ(Pack(*env, path, false).removed, 3);
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the name
  EXPECT_EQ(after.st_mode & 07777, 0604u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  std::stringstream packed;
  packed << std::ifstream(path, std::ios::binary).rdbuf();
  EXPECT_EQ(packed.str(), Packed());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tessel
