// import on a host that fails: whichever host call fails, the database file
// is left byte for byte as it was, or the import completed whole; a file
// --create makes is there whole or not at all.
#include "tools/tessel/import.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tessel/error.hpp"
#include "tessel/tessel.hpp"
#include "host/env.hpp"
#include "host/fault_env.hpp"
#include "host/mem_env.hpp"
#include "tools/tessel/commands.hpp"

namespace tessel::cli {
namespace {

namespace fs = std::filesystem;

constexpr int kRows = 30;
constexpr size_t kRecord = 2 + 10 + 2;

class ImportFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    Tessel db(mem_);
    db.StartCreate();
    for (auto [name, type, width] : {std::tuple{"Name", 10, 10}, {"Age", 3, 0}}) {
      std::string n = name;
      int16_t t = static_cast<int16_t>(type), w = static_cast<int16_t>(width);
      db.AddField(n, t, w);
    }
    std::string path = "t.tdb";
    int16_t overwrite = 0;
    db.CreateDataBase(path, overwrite);
    db.OpenDataBase(path);
    db.AddNew();
    Variant field("Name"), value("before");
    db.put_Field(field, value);
    Variant age("Age"), one(int16_t{1});
    db.put_Field(age, one);
    db.Update();
    db.CloseDataBase();
    before_ = *mem_.Contents("t.tdb");

    csv_ = fs::temp_directory_path() / ("import-faults-" + std::to_string(getpid()) + ".csv");
    std::ofstream out(csv_, std::ios::binary);
    out << "Name,Age\n";
    for (int row = 1; row <= kRows; ++row) out << "n" << row << "," << row << "\n";
  }
  void TearDown() override { fs::remove(csv_); }

  host::MemEnv mem_;
  std::string before_;
  fs::path csv_;
};

TEST_F(ImportFaults, AFailureAtAnyHostCallLeavesTheFileAsItWasOrTheImportWhole) {
  ImportOptions options;
  options.input = csv_.string();
  options.runBytes = 3 * kRecord;  // many runs, so that a write fails between others
  host::FaultEnv fault(mem_);
  std::set<std::string> failedOperations;
  int appendsFailedAfterOthersWritten = 0;
  int64_t firstWrite = 0;
  for (int64_t n = 1;; ++n) {
    SCOPED_TRACE(testing::Message() << "host call " << n);
    mem_.PutFile("t.tdb", before_);
    fault.FailNth(n);
    bool imported = true;
    try {
      EXPECT_EQ(ImportCsv(fault, "t.tdb", options), kRows);
    } catch (const CliFailure&) {
      imported = false;
    } catch (const Error&) {
      imported = false;
    }
    const std::string after = *mem_.Contents("t.tdb");
    if (!fault.fired()) {
      EXPECT_TRUE(imported);
      EXPECT_EQ(after.size(), before_.size() + kRows * kRecord);
      break;
    }
    failedOperations.insert(fault.failed_operation());
    if (imported) {
      // A failure that loses nothing (closing a handle, the header check's
      // read, which the open repeats) lets it finish: then whole.
      EXPECT_EQ(after.size(), before_.size() + kRows * kRecord) << fault.failed_operation();
    } else {
      EXPECT_EQ(after, before_) << fault.failed_operation();
      // An append failing after earlier rows were written: half-way.
      const std::string& op = fault.failed_operation();
      if (op.find("Append") != std::string::npos || op.find("Write") != std::string::npos) {
        // Every write after the first fails with earlier runs in the file.
        if (firstWrite == 0) {
          firstWrite = n;
        } else {
          ++appendsFailedAfterOthersWritten;
        }
      }
    }
  }
  EXPECT_GT(appendsFailedAfterOthersWritten, kRows / 3 / 2);
  EXPECT_TRUE(failedOperations.count("Length")) << "the count-down reached the writes' checks";
}

// --create: whichever host call fails, the new file is not there and
// nothing is left beside it, or it is there whole.
TEST_F(ImportFaults, ACreatedFileIsWholeOrNotThereAtAnyHostCallsFailure) {
  ImportOptions options;
  options.input = csv_.string();
  options.create = true;
  options.runBytes = 3 * kRecord;  // records go to the new file in many runs
  const std::string building = "n.tdb.tessel-import" + std::to_string(getpid());
  ASSERT_EQ(ImportCsv(mem_, "whole.tdb", options), kRows);
  const std::string whole = *mem_.Contents("whole.tdb");
  host::FaultEnv fault(mem_);
  std::set<std::string> failedOperations;
  for (int64_t n = 1;; ++n) {
    SCOPED_TRACE(testing::Message() << "host call " << n);
    fault.FailNth(n);
    bool imported = true;
    try {
      EXPECT_EQ(ImportCsv(fault, "n.tdb", options), kRows);
    } catch (const CliFailure&) {
      imported = false;
    } catch (const Error&) {
      imported = false;
    }
    EXPECT_FALSE(mem_.Contents(building)) << fault.failed_operation();
    EXPECT_EQ(mem_.OpenCount(), 0u);
    if (imported) {
      EXPECT_EQ(mem_.Contents("n.tdb"), whole) << fault.failed_operation();
      if (!fault.fired()) break;
      mem_.Delete("n.tdb");
    } else {
      EXPECT_FALSE(mem_.Contents("n.tdb")) << fault.failed_operation();
      failedOperations.insert(fault.failed_operation());
    }
  }
  for (const char* op : {"AppendAbove", "Sync", "Rename"}) EXPECT_TRUE(failedOperations.count(op)) << op;
}

TEST_F(ImportFaults, ACreatedFileNeverReplacesOneThatAppearedMeanwhile) {
  ImportOptions options;
  options.input = csv_.string();
  options.create = true;
  host::FaultEnv fault(mem_);
  fault.BeforeEachCall([&](std::string_view operation) {
    if (operation == "Rename") mem_.PutFile("n.tdb", "theirs");
  });
  try {
    ImportCsv(fault, "n.tdb", options);
    ADD_FAILURE() << "the import did not fail";
  } catch (const CliFailure& e) {
    EXPECT_NE(std::string(e.what()).find("'n.tdb' appeared while the rows were imported"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(mem_.Contents("n.tdb"), "theirs");
  EXPECT_FALSE(mem_.Contents("n.tdb.tessel-import" + std::to_string(getpid())));
}

// Every call reaches a MemEnv: a base for hosts that change one call.
class Forwarding : public host::Env {
 public:
  explicit Forwarding(host::MemEnv& mem) : mem_(mem) {}
  host::Handle FreeHandle() override { return mem_.FreeHandle(); }
  uint16_t Attributes(const std::string& p) override { return mem_.Attributes(p); }
  void CreateProbe(host::Handle h, const std::string& p) override { mem_.CreateProbe(h, p); }
  void OpenForWriting(host::Handle h, const std::string& p) override { mem_.OpenForWriting(h, p); }
  void OpenShared(host::Handle h, const std::string& p) override { mem_.OpenShared(h, p); }
  void OpenForReading(host::Handle h, const std::string& p) override { mem_.OpenForReading(h, p); }
  void OpenExclusive(host::Handle h, const std::string& p) override { mem_.OpenExclusive(h, p); }
  size_t Read(host::Handle h, std::span<std::byte> o) override { return mem_.Read(h, o); }
  size_t ReadAt(host::Handle h, int64_t p, std::span<std::byte> o) override { return mem_.ReadAt(h, p, o); }
  void Write(host::Handle h, std::span<const std::byte> i) override { mem_.Write(h, i); }
  void WriteAt(host::Handle h, int64_t p, std::span<const std::byte> i) override { mem_.WriteAt(h, p, i); }
  int64_t Append(host::Handle h, std::span<const std::byte> in) override { return mem_.Append(h, in); }
  void Truncate(host::Handle h, int64_t l) override { mem_.Truncate(h, l); }
  bool TakeBack(host::Handle h, int64_t at, int64_t size, std::span<const std::byte> ours) override {
    return mem_.TakeBack(h, at, size, ours);
  }
  void Sync(host::Handle h) override { mem_.Sync(h); }
  void Replace(const std::string& f, const std::string& t, host::Handle holder) override {
    mem_.Replace(f, t, holder);
  }
  void Rename(const std::string& f, const std::string& t) override { mem_.Rename(f, t); }
  void Seek(host::Handle h, int64_t p) override { mem_.Seek(h, p); }
  int64_t Tell(host::Handle h) override { return mem_.Tell(h); }
  int64_t Length(host::Handle h) override { return mem_.Length(h); }
  void Delete(const std::string& p) override { mem_.Delete(p); }
  void Close(host::Handle h) override { mem_.Close(h); }

 protected:
  host::MemEnv& mem_;
};

TEST_F(ImportFaults, RecordsAnotherWriterAppendedAreNeverCutAway) {
  // A host whose appends all succeed, but where another opener appends a
  // record of its own after the import's tenth: then a failing append.
  class Interleaved final : public Forwarding {
   public:
    using Forwarding::Forwarding;
    int64_t Append(host::Handle h, std::span<const std::byte> in) override {
      if (++appends_ == 10) {
        mem_.Append(h, in);
        return mem_.Append(h, in);  // "another writer's" record lands after ours
      }
      if (appends_ == 20) RaiseRuntimeError(RuntimeErrc::kDiskFull);
      return mem_.Append(h, in);
    }
   private:
    int appends_ = 0;
  } env(mem_);
  ImportOptions options;
  options.input = csv_.string();
  options.runBytes = 1;  // one record per append
  try {
    ImportCsv(env, "t.tdb", options);
    ADD_FAILURE() << "the import did not fail";
  } catch (const CliFailure& e) {
    EXPECT_NE(std::string(e.what()).find("19 records of this import remain in the file"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(mem_.Contents("t.tdb")->size(), before_.size() + 20 * kRecord);
}

// A folder whose name cannot be synced once the new file has its name: the
// import is done, and says that the name may not be on disk yet. Reported
// as a failure, it would have the same command run again, and append every
// row a second time.
TEST_F(ImportFaults, ACreatedFileWhoseFolderCannotBeSyncedIsImportedWithAWarning) {
  class FolderSyncFails final : public Forwarding {
   public:
    using Forwarding::Forwarding;
    void Rename(const std::string& f, const std::string& t) override {
      mem_.Rename(f, t);
      try {
        RaiseRuntimeError(RuntimeErrc::kDeviceIoError);
      } catch (const Error& e) {
        throw host::RenamedNotDurable(e);
      }
    }
  } env(mem_);
  ImportOptions options;
  options.input = csv_.string();
  options.create = true;
  ASSERT_EQ(ImportCsv(mem_, "whole.tdb", options), kRows);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ImportCsv(env, "n.tdb", options), kRows);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("warning: 'n.tdb' is in place with every row, but its folder could not be synced "
                      "(error 57: Device I/O error)"),
            std::string::npos)
      << said;
  EXPECT_EQ(mem_.Contents("n.tdb"), mem_.Contents("whole.tdb"));
  EXPECT_FALSE(mem_.Contents("n.tdb.tessel-import" + std::to_string(getpid())));
  EXPECT_EQ(mem_.OpenCount(), 0u);
}

// On the real file system: what stands at a name the import did not make
// is never used or removed, and a refusal names its cause.
class ImportCreateOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tessel-import-disk-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::ofstream(dir_ / "rows.csv") << "Name,Age\nann,1\nbob,2\n";
    options_.input = (dir_ / "rows.csv").string();
    options_.create = true;
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }
  std::string Building(const char* suffix = "") const {
    return (dir_ / ("n.tdb.tessel-import" + std::to_string(getpid()) + suffix)).string();
  }
  std::string Import() {
    try {
      EXPECT_EQ(ImportCsv(*env_, (dir_ / "n.tdb").string(), options_), 2);
    } catch (const CliFailure& e) {
      return e.what();
    }
    return {};
  }

  fs::path dir_;
  ImportOptions options_;
  std::unique_ptr<host::Env> env_ = host::NewPosixEnv();
};

TEST_F(ImportCreateOnDisk, EntriesAtTheNamesItBuildsUnderAreSkippedAndLeftAlone) {
  fs::create_directory(Building());
  fs::create_symlink(dir_ / "nowhere", Building("-1"));
  std::ofstream(Building("-2")) << "a file left by an import killed";
  EXPECT_EQ(Import(), "");
  EXPECT_TRUE(fs::is_regular_file(dir_ / "n.tdb"));
  EXPECT_TRUE(fs::is_directory(Building()));
  EXPECT_TRUE(fs::is_symlink(Building("-1")));
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
  EXPECT_TRUE(fs::is_regular_file(Building("-2")));
  EXPECT_FALSE(fs::exists(Building("-3")));
}

TEST_F(ImportCreateOnDisk, ALinkToNothingAtTheNameIsNotSaidToHaveAppeared) {
  fs::create_symlink(dir_ / "nowhere", dir_ / "n.tdb");
  const std::string said = Import();
  EXPECT_NE(said.find("'" + (dir_ / "n.tdb").string() + "' is a link to '" + (dir_ / "nowhere").string() +
                      "', which is not there: no database is made through a link"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("appeared"), std::string::npos) << said;
  EXPECT_TRUE(fs::is_symlink(dir_ / "n.tdb"));
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
  EXPECT_FALSE(fs::exists(Building()));
}

TEST_F(ImportCreateOnDisk, AFolderNoFileCanBeMadeInSaysWhy) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any folder";
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  const std::string said = Import();
  EXPECT_NE(said.find("cannot make '" + (dir_ / "n.tdb").string() + "' (no file can be made in the folder '" +
                      dir_.string() + "': Permission denied): nothing was read"),
            std::string::npos)
      << said;
}

}  // namespace
}  // namespace tessel::cli
