// import as a process: the new file of --create appears whole or not at
// all, whether a row is refused after many were written, the rows read find
// no room in TMPDIR, or a signal stops the import in the middle; an import
// into a file that is there, stopped, appended all its rows or none.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tools/tessel/cli_process_testing.hpp"

namespace {

namespace fs = std::filesystem;

using tessel::cli_testing::ReadFile;
using tessel::cli_testing::Ran;

struct Setting {
  std::string tmpdir;                  // TMPDIR, when not empty
  rlim_t fileSizeLimit = RLIM_INFINITY;
};

class ImportCreate : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tessel-import-create-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // `rows` rows of a name and a small number under a header, and `last`.
  void WriteRows(int rows, const std::string& last = "") {
    std::ofstream out(dir_ / "rows.csv", std::ios::binary);
    out << "Name,Age\n";
    for (int i = 0; i < rows; ++i) out << "person number " << i << "," << i % 100 << "\n";
    out << last;
  }

  // Starts `tessel args...` in the folder, as a shell starts a command.
  pid_t Start(const std::vector<std::string>& args, const Setting& setting = {}) {
    return tessel::cli_testing::StartCli(dir_, args, [&setting] {
      if (freopen("/dev/null", "wb", stdout) == nullptr) return false;
      for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(s, SIG_DFL);
      const rlimit noCore{0, 0};  // a SIGQUIT leaves no core file in the folder
      if (setrlimit(RLIMIT_CORE, &noCore) != 0) return false;
      if (!setting.tmpdir.empty()) setenv("TMPDIR", setting.tmpdir.c_str(), 1);
      const rlimit limit{setting.fileSizeLimit, setting.fileSizeLimit};
      return setrlimit(RLIMIT_FSIZE, &limit) == 0;
    });
  }
  Ran Wait(pid_t pid) { return tessel::cli_testing::WaitCli(pid, dir_); }
  Ran Run(const std::vector<std::string>& args, const Setting& setting = {}) {
    return Wait(Start(args, setting));
  }

  // The files in the folder but the input and the test's own.
  std::vector<std::string> Made() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name != "rows.csv" && name[0] != '.' && name != "tmp") names.push_back(name);
    }
    return names;
  }

  fs::path dir_;
};

const std::vector<std::string> kImport = {"import", "t.tdb", "--csv", "rows.csv", "--create",
                                          "--types", "Age:integer"};

TEST_F(ImportCreate, ARowRefusedAfterManyWereWrittenLeavesNoFile) {
  // Far more than one run of records reaches the new file before the last
  // row, beyond an integer's range, is refused.
  WriteRows(60000, "last,70000\n");
  const Ran r = Run(kImport);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("line 60002"), std::string::npos) << r.err;
  EXPECT_EQ(Made(), std::vector<std::string>{});
}

TEST_F(ImportCreate, NoRoomInTmpdirSaysSoAndLeavesNoFile) {
  // A file-size limit below one run of the rows kept: the system refuses
  // the temporary file's first write, as a full disk would.
  WriteRows(60000);
  fs::create_directories(dir_ / "tmp");
  const Ran r = Run(kImport, {(dir_ / "tmp").string(), 256 * 1024});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("error 61: Disk full (cannot keep the rows read in a temporary file in " +
                       (dir_ / "tmp").string()),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("give TMPDIR a folder with more room"), std::string::npos) << r.err;
  EXPECT_EQ(Made(), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
}

TEST_F(ImportCreate, NoRoomForTheNewFileSaysSoAndLeavesNoFile) {
  // A file-size limit the rows kept (1.4 MB) stay below, and the records
  // (3.8 MB) do not.
  WriteRows(60000);
  const Ran r = Run({"import", "t.tdb", "--csv", "rows.csv", "--create", "--types", "Age:integer,Name:text:60"},
                    {"", 2 * 1000 * 1000});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("error 61: Disk full (writing the new file beside 't.tdb': nothing was imported"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Made(), std::vector<std::string>{});
}

// Stopped once its file is being made, the import leaves no file; stopped
// too late, the file is whole. Without the file built under its own name,
// a stop left the new file with part of the rows, or none.
TEST_F(ImportCreate, AStopBySignalLeavesNoFileOrAWholeOne) {
  WriteRows(400000);
  ASSERT_EQ(Run({"import", "whole.tdb", "--csv", "rows.csv", "--create", "--types", "Age:integer"}).status, 0);
  const std::string whole = ReadFile(dir_ / "whole.tdb");
  fs::remove(dir_ / "whole.tdb");
  int stoppedInTheMiddle = 0;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    const pid_t pid = Start(kImport);
    // The moment a file appears, the rows are being checked and written.
    bool ended = false;
    while (Made().empty() && !ended) {
      int status = 0;
      ended = waitpid(pid, &status, WNOHANG) == pid;
      if (ended) FAIL() << "ended before a file appeared";
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(pid, sig);
    const Ran r = Wait(pid);
    if (r.signal == sig) {
      ++stoppedInTheMiddle;
      EXPECT_EQ(Made(), std::vector<std::string>{});
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(Made(), std::vector<std::string>{"t.tdb"});
      EXPECT_EQ(ReadFile(dir_ / "t.tdb"), whole);
      fs::remove(dir_ / "t.tdb");
    }
  }
  EXPECT_GT(stoppedInTheMiddle, 0);
}

// An import into a file that is there, stopped at any moment, appended all
// its rows or none: a signal while the records are written waits for their
// end and takes them back.
TEST_F(ImportCreate, AnAppendStoppedBySignalAtAnyMomentIsWholeOrNone) {
  WriteRows(200000);
  ASSERT_EQ(Run({"create", "t.tdb", "Name:text:30", "Age:integer"}).status, 0);
  const std::string before = ReadFile(dir_ / "t.tdb");
  ASSERT_EQ(Run({"import", "t.tdb", "--csv", "rows.csv"}).status, 0);
  const std::string after = ReadFile(dir_ / "t.tdb");
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Run({"import", "t.tdb", "--csv", "rows.csv"}).status, 0);
  const auto took = std::chrono::steady_clock::now() - start;
  for (int step = 0; step <= 12; ++step) {
    SCOPED_TRACE(step);
    std::ofstream(dir_ / "t.tdb", std::ios::binary | std::ios::trunc) << before;
    const pid_t pid = Start({"import", "t.tdb", "--csv", "rows.csv"});
    std::this_thread::sleep_for(took * step / 10);
    kill(pid, SIGTERM);
    const Ran r = Wait(pid);
    const std::string now = ReadFile(dir_ / "t.tdb");
    EXPECT_TRUE(now == before || now == after) << now.size() << " bytes; " << r.err;
    if (r.status == 0) EXPECT_EQ(now, after);
  }
}

}  // namespace
