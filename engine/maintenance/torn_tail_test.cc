// Cutting a torn tail: the cut bytes are saved beside the file before the
// file is cut back to its last whole record; refused while another opener
// holds the file.
#include "engine/maintenance/torn_tail.hpp"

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

const std::string kPath = "t.tdb";

// Two whole records, so WholeFile().size() is the offset where a tail begins, expected in `at` and
// in the saved file's name.
std::string WholeFile() {
  return HeaderOf(CityAge()) + CityAgeRecord(0, "Paris", 1) + CityAgeRecord(0, "Rome", 2);
}

TEST(TornTail, IsSavedBesideTheFileThenCutOff) {
  struct Case {
    const char* what;
    std::string tail;
  };
  // The lengths reach both ends of the range: 1 byte is the shortest tail, and 33 bytes of a
  // 34-byte record the longest, as one more would make a third whole record.
  const Case cases[] = {{"three stray bytes", "xyz"},
                        {"a record short by one byte", CityAgeRecord(0, "Oslo", 3).substr(0, 33)},
                        {"one byte", "\x01"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::MemEnv env;
    env.PutFile(kPath, WholeFile() + c.tail);
    const TornTail cut = CutTornTail(env, kPath);
    EXPECT_EQ(cut.records, 2);
    EXPECT_EQ(cut.at, static_cast<int64_t>(WholeFile().size()));
    EXPECT_EQ(cut.length, static_cast<int64_t>(c.tail.size()));
    EXPECT_EQ(cut.savedAs, kPath + ".torn-" + std::to_string(WholeFile().size()));
    EXPECT_EQ(env.Contents(kPath), WholeFile());
    EXPECT_EQ(env.Contents(cut.savedAs), c.tail);
    EXPECT_EQ(env.OpenCount(), 0u);
  }
}

// With a tail length of 0 the save, Truncate and Sync are skipped, and savedAs keeps its empty
// default.
TEST(TornTail, AWholeFileIsLeftAsItIs) {
  host::MemEnv env;
  env.PutFile(kPath, WholeFile());
  const TornTail cut = CutTornTail(env, kPath);
  EXPECT_EQ(cut.length, 0);
  EXPECT_EQ(cut.savedAs, "");
  EXPECT_EQ(env.Contents(kPath), WholeFile());
}

// Both tails begin at the same offset, so both cuts ask for the same name; SaveBeside finds it
// taken the second time and goes on to that name with ".1" added.
TEST(TornTail, ASecondCutNeverOverwritesTheFirstSave) {
  host::MemEnv env;
  env.PutFile(kPath, WholeFile() + "first");
  const TornTail one = CutTornTail(env, kPath);
  env.PutFile(kPath, WholeFile() + "second");
  const TornTail two = CutTornTail(env, kPath);
  EXPECT_NE(one.savedAs, two.savedAs);
  EXPECT_EQ(env.Contents(one.savedAs), "first");
  EXPECT_EQ(env.Contents(two.savedAs), "second");
}

TEST(TornTail, RefusedWhileAnotherOpenerHoldsTheFile) {
  host::MemEnv env;
  env.PutFile(kPath, WholeFile() + "xyz");
  const host::Handle other = env.FreeHandle();
  env.OpenShared(other, kPath);
  EXPECT_EQ(testing::RecordOf([&] { CutTornTail(env, kPath); }),
            testing::HostError(70, "Permission denied"));
  EXPECT_EQ(env.Contents(kPath), WholeFile() + "xyz");
  env.Close(other);
}

// Every host call failing in turn: the file keeps its tail unless the bytes
// were saved first.
TEST(TornTail, AFailureAtAnyStepLosesNoByte) {
  // n picks the host call that fails. The first n beyond the calls a cut makes never fires, which
  // ends the loop; the limit of 50 stops an endless run.
  bool completed = false;
  for (int64_t n = 1; !completed; ++n) {
    ASSERT_LT(n, 50);
    host::MemEnv mem;
    mem.PutFile(kPath, WholeFile() + "xyz");
    host::FaultEnv env(mem);
    env.FailNth(n, RuntimeErrc::kDeviceIoError);
    bool failed = false;
    try {
      CutTornTail(env, kPath);
    } catch (const Error&) {
      failed = true;
    }
    completed = !env.fired();
    const std::string saved = kPath + ".torn-" + std::to_string(WholeFile().size());
    // A fault after Truncate, as in the Sync that follows it, finds the file already cut, so the
    // save must be complete by then.
    if (mem.Contents(kPath) == WholeFile()) {
      EXPECT_EQ(mem.Contents(saved), "xyz") << "call " << n;
    } else {
      EXPECT_EQ(mem.Contents(kPath), WholeFile() + "xyz") << "call " << n;
    }
    // A fault that fired must reach the caller; one swallowed on the way would leave both flags
    // false.
    EXPECT_TRUE(failed || completed) << "call " << n;
    EXPECT_EQ(mem.OpenCount(), 0u) << "call " << n;
  }
}

}  // namespace
}  // namespace tessel
