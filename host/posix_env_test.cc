// What only the real file system can show: share modes and deletes between
// processes, atomic appends from several processes, and files that are not
// byte streams.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tessel/error.hpp"
#include "host/env.hpp"

namespace tessel::host {
namespace {

std::span<const std::byte> Bytes(const std::string& s) {
  return std::as_bytes(std::span(s.data(), s.size()));
}

class PosixEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tessel-posix-XXXXXX";
    root_ = mkdtemp(tmpl);
    env_ = NewPosixEnv();
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  void Put(const std::string& name, const std::string& bytes) {
    const Handle h = env_->FreeHandle();
    env_->OpenForWriting(h, Path(name));
    env_->Write(h, Bytes(bytes));
    env_->Close(h);
  }

  int32_t ErrorOf(auto&& op) {
    try {
      op();
    } catch (const Error& e) {
      return e.number();
    }
    return 0;
  }

  std::string root_;
  std::unique_ptr<Env> env_;
};

// A child process that opens `path` with its own Env, in `mode`, reports
// that it holds it, and keeps it open until told to end.
class Holder {
 public:
  enum Mode { kShared, kForWriting };
  Holder(const std::string& path, Mode mode) {
    if (pipe(ready_) != 0 || pipe(release_) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      auto env = NewPosixEnv();
      char ok = 'y';
      try {
        const Handle h = env->FreeHandle();
        if (mode == kShared) env->OpenShared(h, path);
        else env->OpenForWriting(h, path);
      } catch (...) {
        ok = 'n';
      }
      (void)!write(ready_[1], &ok, 1);
      // Only the parent holds the write end, so the read also ends when the
      // parent dies without releasing: no child outlives a crashed test.
      close(release_[1]);
      char c;
      (void)!read(release_[0], &c, 1);
      _exit(0);  // the open file goes with the process
    }
    close(release_[0]);
    close(ready_[1]);
    release_[0] = ready_[1] = -1;
    char ok = 0;
    (void)!read(ready_[0], &ok, 1);
    held_ = ok == 'y';
  }
  ~Holder() { Release(); }
  bool held() const { return held_; }
  void Release() {
    if (pid_ <= 0) return;
    char c = 'x';
    (void)!write(release_[1], &c, 1);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    for (int fd : {ready_[0], release_[1]}) close(fd);
  }

 private:
  int ready_[2] = {-1, -1};
  int release_[2] = {-1, -1};
  pid_t pid_ = 0;
  bool held_ = false;
};

TEST_F(PosixEnvTest, DeleteIsRefusedWhileAnotherProcessHoldsTheFileOpen) {
  Put("db", "header");
  Holder other(Path("db"), Holder::kShared);
  ASSERT_TRUE(other.held());
  EXPECT_EQ(ErrorOf([&] { env_->Delete(Path("db")); }), 70);
  EXPECT_TRUE(std::filesystem::exists(Path("db")));
  other.Release();
  env_->Delete(Path("db"));
  EXPECT_FALSE(std::filesystem::exists(Path("db")));
}

// Out of descriptors, the delete cannot look for other openers: it refuses
// with the host's error, and the file stays.
TEST_F(PosixEnvTest, DeleteIsRefusedWhenItCannotTellWhetherTheFileIsHeld) {
  Put("db", "header");
  Holder other(Path("db"), Holder::kShared);
  ASSERT_TRUE(other.held());
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  std::vector<int> filler;
  {
    rlimit tight = saved;
    tight.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filler.push_back(fd);
    // The failure is only looked at once descriptors are free again: the
    // sanitizers' own checks of the error object need one.
    std::exception_ptr failure;
    try {
      env_->Delete(Path("db"));
    } catch (...) {
      failure = std::current_exception();
    }
    for (int fd : filler) close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(ErrorOf([&] { if (failure) std::rethrow_exception(failure); }), 67) << "Too many files";
  }
  EXPECT_TRUE(std::filesystem::exists(Path("db")));
  other.Release();
  env_->Delete(Path("db"));
  EXPECT_FALSE(std::filesystem::exists(Path("db")));
}

TEST_F(PosixEnvTest, AFileAnotherProcessIsCreatingAdmitsNoWriterHere) {
  Holder creator(Path("db"), Holder::kForWriting);
  ASSERT_TRUE(creator.held());
  const Handle h = env_->FreeHandle();
  EXPECT_EQ(ErrorOf([&] { env_->OpenShared(h, Path("db")); }), 70);
  EXPECT_EQ(ErrorOf([&] { env_->OpenForWriting(h, Path("db")); }), 70);
  creator.Release();
  env_->OpenShared(h, Path("db"));
  env_->Close(h);
}

TEST_F(PosixEnvTest, AnotherProcessCannotCreateOverAFileOpenHere) {
  Put("db", "keep");
  const Handle h = env_->FreeHandle();
  env_->OpenShared(h, Path("db"));
  Holder creator(Path("db"), Holder::kForWriting);
  EXPECT_FALSE(creator.held());
  Holder sharer(Path("db"), Holder::kShared);
  EXPECT_TRUE(sharer.held());
  EXPECT_EQ(env_->Length(h), 4);
  env_->Close(h);
}

TEST_F(PosixEnvTest, AppendsFromSeveralProcessesNeverOverlap) {
  Put("db", "");
  constexpr int kProcs = 4;
  constexpr int kEach = 100;
  constexpr size_t kRecord = 34;
  std::vector<pid_t> kids;
  for (int p = 0; p < kProcs; ++p) {
    const pid_t pid = fork();
    if (pid == 0) {
      auto env = NewPosixEnv();
      const Handle h = env->FreeHandle();
      env->OpenShared(h, Path("db"));
      for (int i = 0; i < kEach; ++i) {
        std::string rec(kRecord, static_cast<char>('A' + p));
        rec.replace(1, 3, std::to_string(100 + i));
        const int64_t at = env->Append(h, Bytes(rec));
        if (at % static_cast<int64_t>(kRecord) != 0) _exit(1);
      }
      env->Close(h);
      _exit(0);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const Handle h = env_->FreeHandle();
  env_->OpenShared(h, Path("db"));
  ASSERT_EQ(env_->Length(h), static_cast<int64_t>(kProcs * kEach * kRecord));
  std::set<std::string> seen;
  std::vector<std::byte> rec(kRecord);
  for (int i = 0; i < kProcs * kEach; ++i) {
    env_->Read(h, rec);
    const std::string s(reinterpret_cast<const char*>(rec.data()), kRecord);
    // Whole records only: one writer's letter from end to end.
    EXPECT_EQ(s.find_first_not_of(s[0], 4), std::string::npos) << s;
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kProcs * kEach));
  env_->Close(h);
}

TEST_F(PosixEnvTest, APipeIsRefusedInsteadOfBlocking) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  const Handle h = env_->FreeHandle();
  EXPECT_EQ(ErrorOf([&] { env_->OpenShared(h, Path("fifo")); }), 75);
  EXPECT_EQ(ErrorOf([&] { env_->OpenForWriting(h, Path("fifo")); }), 75);
}

TEST_F(PosixEnvTest, ReadOnlyFileCarriesTheReadOnlyBit) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  Put("ro", "x");
  chmod(Path("ro").c_str(), 0444);
  EXPECT_EQ(env_->Attributes(Path("ro")), kAttrArchive | kAttrReadOnly);
  const Handle h = env_->FreeHandle();
  EXPECT_EQ(ErrorOf([&] { env_->OpenShared(h, Path("ro")); }), 70);
}

// The read gate of a file: reads skip their lock through it only while
// every writer counts its writes there.
class ReadGateTest : public PosixEnvTest {
 protected:
  // The gate of the file `name`, as /dev/shm shows it.
  std::string GatePath(const std::string& name) const {
    struct stat st;
    EXPECT_EQ(stat(Path(name).c_str(), &st), 0);
    char gate[96];
    std::snprintf(gate, sizeof gate, "/dev/shm/tessel-gate-%llx-%llx",
                  static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino));
    return gate;
  }
  Handle Open(Env& env, const std::string& name, bool forReading = false) {
    const Handle h = env.FreeHandle();
    if (forReading) {
      env.OpenForReading(h, Path(name));
    } else {
      env.OpenShared(h, Path(name));
    }
    return h;
  }
  void Chmod(const std::string& name, mode_t mode) { ASSERT_EQ(chmod(Path(name).c_str(), mode), 0); }
  // A new file, with no gate yet: a process killed while it held a gate
  // leaves it behind, and a later file can reuse that file's inode number.
  void Put(const std::string& name, const std::string& bytes) {
    PosixEnvTest::Put(name, bytes);
    std::filesystem::remove(GatePath(name));
  }
};

TEST_F(ReadGateTest, OnlyAFileItsOwnerAloneWritesHasOneAndItsLastUserRemovesIt) {
  Put("own", "x");
  Chmod("own", 0644);
  Put("group", "x");
  Chmod("group", 0664);
  const std::unique_ptr<Env> other = NewPosixEnv();
  const Handle a = Open(*env_, "own");
  const Handle b = Open(*other, "own", true);
  const Handle g = Open(*env_, "group");
  EXPECT_TRUE(std::filesystem::exists(GatePath("own")));
  EXPECT_FALSE(std::filesystem::exists(GatePath("group")));
  env_->Close(a);
  EXPECT_TRUE(std::filesystem::exists(GatePath("own"))) << "removed while another opener uses it";
  other->Close(b);
  EXPECT_FALSE(std::filesystem::exists(GatePath("own")));
  env_->Close(g);
  // An Env that ends with the file still open lets it go too.
  const std::unique_ptr<Env> leaving = NewPosixEnv();
  Open(*leaving, "own");
  EXPECT_TRUE(std::filesystem::exists(GatePath("own")));
  const std::string gate = GatePath("own");
  const_cast<std::unique_ptr<Env>&>(leaving).reset();
  EXPECT_FALSE(std::filesystem::exists(gate));
}

// Made writable by the group while a gate user has it open, the file admits
// no writer that cannot count its writes there; readers do no harm.
TEST_F(ReadGateTest, AWriterOutsideTheGateIsRefusedWhileTheGateIsInUse) {
  Put("f", "x");
  Chmod("f", 0644);
  const std::unique_ptr<Env> other = NewPosixEnv();
  const Handle a = Open(*env_, "f");
  Chmod("f", 0664);
  const Handle refused = other->FreeHandle();
  EXPECT_EQ(ErrorOf([&] { other->OpenShared(refused, Path("f")); }), 70);
  const Handle reader = Open(*other, "f", true);
  other->Close(reader);
  env_->Close(a);
  const Handle b = Open(*other, "f");
  other->Close(b);
}

// A writer that died between its two counts leaves them apart, and every
// read would take its lock for good; the next opener sets them right, and
// so do the reads of an opener that keeps finding them apart.
TEST_F(ReadGateTest, CountsLeftApartByAWriterThatDiedAreSetRightByTheNextOpener) {
  Put("f", "x");
  Chmod("f", 0644);
  const Handle a = Open(*env_, "f");
  const int g = open(GatePath("f").c_str(), O_RDWR);
  ASSERT_GE(g, 0);
  void* at = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, g, 0);
  close(g);
  ASSERT_NE(at, MAP_FAILED);
  auto* counts = static_cast<std::atomic<uint64_t>*>(at);  // writes begun, writes ended
  counts[0].fetch_add(1);
  ASSERT_NE(counts[0].load(), counts[1].load());
  const std::unique_ptr<Env> other = NewPosixEnv();
  const Handle b = Open(*other, "f");
  EXPECT_EQ(counts[0].load(), counts[1].load());
  // Left apart while both are open: reads that keep finding them so set
  // them right too (each such read took its lock meanwhile).
  counts[0].fetch_add(1);
  std::vector<std::byte> byte(1);
  for (int i = 0; i < 1000 && counts[0].load() != counts[1].load(); ++i) {
    ASSERT_EQ(env_->ReadAt(a, 0, byte), 1u);
    EXPECT_EQ(byte[0], std::byte{'x'});
  }
  EXPECT_EQ(counts[0].load(), counts[1].load());
  munmap(at, 4096);
  other->Close(b);
  env_->Close(a);
}

// A reader who is not the file's owner reads it (taking its locks) and
// makes no gate in the owner's stead; the owner's own opener then makes one,
// and removes it on closing although that reader still holds the file.
TEST_F(ReadGateTest, AnotherUsersReaderMakesNoGateForTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to read as another user";
  Put("f", "abc");
  Chmod("f", 0644);
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    try {
      const std::unique_ptr<Env> env = NewPosixEnv();
      const Handle h = env->FreeHandle();
      env->OpenForReading(h, Path("f"));
      std::vector<std::byte> bytes(3);
      const bool whole = env->ReadAt(h, 0, bytes) == 3 && bytes[2] == std::byte{'c'};
      char c = 'r';
      if (write(ready[1], &c, 1) != 1 || read(done[0], &c, 1) != 1) _exit(5);
      env->Close(h);
      _exit(whole ? 0 : 3);
    } catch (...) {
      _exit(4);
    }
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_FALSE(std::filesystem::exists(GatePath("f")));
  const Handle h = Open(*env_, "f");
  struct stat gate;
  ASSERT_EQ(stat(GatePath("f").c_str(), &gate), 0);
  EXPECT_EQ(gate.st_uid, 0u);
  env_->Close(h);
  EXPECT_FALSE(std::filesystem::exists(GatePath("f"))) << "kept by a reader that does not use it";
  ASSERT_EQ(write(done[1], "d", 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tessel::host
