// TemporarySpill: runs read back in the order written, also when writes
// start again after everything was read; the room of what was read given
// back to the file system at once; a refusal named with its folder.
#include "engine/records/temporary_spill.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tessel {
namespace {

namespace fs = std::filesystem;

std::vector<std::byte> Pattern(size_t bytes, int seed) {
  std::vector<std::byte> run(bytes);
  for (size_t i = 0; i < bytes; ++i) run[i] = static_cast<std::byte>((i * 7 + static_cast<size_t>(seed)) & 0xFF);
  return run;
}

class TemporarySpillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("tessel-spill-test-" + std::to_string(getpid()));
    fs::create_directories(folder_);
    const char* before = std::getenv("TMPDIR");
    if (before) saved_ = before;
    had_ = before != nullptr;
    setenv("TMPDIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    had_ ? setenv("TMPDIR", saved_.c_str(), 1) : unsetenv("TMPDIR");
    fs::remove_all(folder_);
  }

  // The bytes the file system holds for the spill's nameless file, found
  // among this process's descriptors by where it was made.
  int64_t AllocatedBytes() const {
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const std::string target = fs::read_symlink(entry.path(), ec).string();
      if (ec || target.rfind((folder_ / "").string(), 0) != 0) continue;
      struct stat st {};
      if (::stat(entry.path().c_str(), &st) == 0) return static_cast<int64_t>(st.st_blocks) * 512;
    }
    return -1;
  }

  fs::path folder_;
  std::string saved_;
  bool had_ = false;
};

// Where the file system can make a file with no name, the spill's never
// has one, not even for a moment: nothing for another program to open, and
// nothing a kill -9 could leave behind.
TEST_F(TemporarySpillTest, TheFileNeverHasAName) {
  const int probe = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (probe < 0) GTEST_SKIP() << "this file system makes no nameless files";
  ::close(probe);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, folder_.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_TO), 0);
  {
    TemporarySpill spill;
    spill.Write(Pattern(4096, 1));
    std::vector<std::byte> back(4096);
    spill.Read(back);
    EXPECT_EQ(back, Pattern(4096, 1));
  }
  char events[4096];
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "a name appeared in the folder";
  ::close(watch);
}

TEST_F(TemporarySpillTest, RunsComeBackInOrderAndWhatWasReadGivesBackItsRoom) {
  constexpr size_t kRun = 1 << 20;
  TemporarySpill spill;
  for (int i = 0; i < 8; ++i) spill.Write(Pattern(kRun, i));
  EXPECT_EQ(spill.held(), 8 * int64_t{kRun});
  EXPECT_GE(AllocatedBytes(), 8 * int64_t{kRun});
  EXPECT_TRUE(fs::is_empty(folder_)) << "the file has no name";
  std::vector<std::byte> back(kRun);
  for (int i = 0; i < 6; ++i) {
    spill.Read(back);
    ASSERT_EQ(back, Pattern(kRun, i)) << i;
  }
  EXPECT_EQ(spill.held(), 2 * int64_t{kRun});
  EXPECT_LE(AllocatedBytes(), 3 * int64_t{kRun}) << "six runs read, and still held";
  // Written again while two runs wait, and after all was read: in order.
  spill.Write(Pattern(kRun, 8));
  for (int i = 6; i < 9; ++i) {
    spill.Read(back);
    ASSERT_EQ(back, Pattern(kRun, i)) << i;
  }
  EXPECT_EQ(AllocatedBytes(), 0);
  spill.Write(Pattern(100, 9));
  std::vector<std::byte> small(100);
  spill.Read(small);
  EXPECT_EQ(small, Pattern(100, 9));
  // Nothing more was written: a read past it is refused.
  EXPECT_THROW(spill.Read(small), SpillFailure);
}

TEST_F(TemporarySpillTest, AWriteWithoutRoomIsRefusedNamingTheFolderAndCanBeAskedAgain) {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  const rlimit small{3 << 20, limit.rlim_max};
  const auto signalBefore = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  TemporarySpill spill("the rows read");
  spill.Write(Pattern(2 << 20, 1));
  try {
    spill.Write(Pattern(2 << 20, 2));
    ADD_FAILURE() << "written past the limit";
  } catch (const SpillFailure& e) {
    EXPECT_EQ(e.number(), 61);
    EXPECT_EQ(e.description(), "Disk full (cannot keep the rows read in a temporary file in " + folder_.string() +
                                   ": File too large; give TMPDIR a folder with more room)");
  }
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, signalBefore);
  spill.Write(Pattern(2 << 20, 2));
  std::vector<std::byte> back(2 << 20);
  for (int i = 1; i <= 2; ++i) {
    spill.Read(back);
    EXPECT_EQ(back, Pattern(2 << 20, i)) << i;
  }
}

}  // namespace
}  // namespace tessel
