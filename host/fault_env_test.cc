/*
 * Arms a FaultEnv laid over a MemEnv by call count, runs a few file calls, then looks at both
 * layers. The wrapper tells what it counted and which operation failed; the MemEnv beneath shows
 * what really took place. Counting starts afresh at FailNth, so calls made before arming do not
 * use up the count.
 */
#include "host/fault_env.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tessel/error.hpp"
#include "host/mem_env.hpp"

namespace tessel::host {
namespace {

std::span<const std::byte> Bytes(const std::string& s) {
  return std::as_bytes(std::span(s.data(), s.size()));
}

TEST(FaultEnv, FailsExactlyTheArmedCallWithTheChosenError) {
  MemEnv mem;
  FaultEnv env(mem);
  env.FailNth(3, RuntimeErrc::kDiskFull);
  const Handle h = env.FreeHandle();                   // 1
  env.OpenForWriting(h, "f");                          // 2
  try {
    env.Write(h, Bytes("abc"));                        // 3
    FAIL() << "the armed call did not fail";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 61);
    EXPECT_EQ(e.description(), "Disk full");
    EXPECT_TRUE(e.helpFile().empty());
  }
  EXPECT_TRUE(env.fired());
  EXPECT_EQ(env.failed_operation(), "Write");
  EXPECT_EQ(mem.Contents("f"), "");  // the failed write never reached the file
  env.Write(h, Bytes("abc"));        // 4: later calls pass through
  env.Close(h);
  // The failed third call counts as well: three up to the failure, then the second Write and the
  // Close.
  EXPECT_EQ(env.calls(), 5);
  EXPECT_EQ(mem.Contents("f"), "abc");
}

TEST(FaultEnv, APersistentFaultFailsEveryLaterCallToo) {
  MemEnv mem;
  FaultEnv env(mem);
  const Handle h = env.FreeHandle();
  env.OpenForWriting(h, "f");
  env.FailNth(2, RuntimeErrc::kDeviceIoError, /*persistent=*/true);
  env.Write(h, Bytes("a"));                         // 1
  EXPECT_THROW(env.Write(h, Bytes("b")), Error);    // 2
  EXPECT_THROW(env.Length(h), Error);               // 3
  // Length failed after it, but the name of the first failure is kept.
  EXPECT_EQ(env.failed_operation(), "Write");
  EXPECT_THROW(env.Close(h), Error);
  EXPECT_EQ(mem.OpenCount(), 0u);
  EXPECT_EQ(mem.Contents("f"), "a");
}

TEST(FaultEnv, DisarmedItOnlyCounts) {
  MemEnv mem;
  FaultEnv env(mem);
  // Zero picks no call, so nothing fails.
  env.FailNth(0);
  const Handle h = env.FreeHandle();
  env.OpenForWriting(h, "f");
  env.Close(h);
  EXPECT_FALSE(env.fired());
  EXPECT_EQ(env.calls(), 3);
}

TEST(FaultEnv, AFailingCloseStillReleasesTheFile) {
  MemEnv mem;
  FaultEnv env(mem);
  const Handle h = env.FreeHandle();
  env.OpenForWriting(h, "f");
  env.FailNth(1);
  EXPECT_THROW(env.Close(h), Error);
  EXPECT_EQ(mem.OpenCount(), 0u);
  // MemEnv refuses to delete a file with openers, so this would throw had the failing Close not
  // reached it.
  mem.Delete("f");  // nobody holds it any more
}

}  // namespace
}  // namespace tessel::host
