// The command line under a file-size limit: an append that meets the limit,
// exactly at the end of the file or inside the record, fails with the full
// disk error and leaves the file as it was, instead of the process being
// killed by the limit's signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/tessel/cli_process_testing.hpp"

namespace {

namespace fs = std::filesystem;

using tessel::cli_testing::ReadFile;
using tessel::cli_testing::Ran;

// `tessel args...` with its file-size limit at `limit` bytes and the limit's
// signal at its default action, as a shell would start it.
Ran RunLimited(const fs::path& dir, const std::vector<std::string>& args, rlim_t limit) {
  return tessel::cli_testing::WaitCli(tessel::cli_testing::StartCli(dir, args, [limit] {
                                        signal(SIGXFSZ, SIG_DFL);
                                        const rlimit small{limit, limit};
                                        return limit == RLIM_INFINITY || setrlimit(RLIMIT_FSIZE, &small) == 0;
                                      }),
                                      dir);
}

TEST(FileSizeLimit, AnAppendAtTheLimitFailsAsAFullDiskAndTakesItsBytesBack) {
  const fs::path dir = fs::temp_directory_path() / ("tessel-fsize-" + std::to_string(getpid()));
  fs::create_directories(dir);
  ASSERT_EQ(RunLimited(dir, {"create", "t.tdb", "City:text:10"}, RLIM_INFINITY).status, 0);
  ASSERT_EQ(RunLimited(dir, {"append", "t.tdb", "City=Paris"}, RLIM_INFINITY).status, 0);
  const std::string before = ReadFile(dir / "t.tdb");
  // At the end of the last record, and one byte into the next.
  for (const size_t past : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE("limit " + std::to_string(past) + " bytes past the end");
    const Ran r = RunLimited(dir, {"append", "t.tdb", "City=Rome"}, before.size() + past);
    EXPECT_EQ(r.signal, 0) << "killed by signal " << r.signal;
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error 61"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "t.tdb"), before);
  }
  fs::remove_all(dir);
}

}  // namespace
