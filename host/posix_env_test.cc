// What only the real file system can show: share modes and deletes between
// processes, atomic appends from several processes, and files that are not
// byte streams.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tessel/error.hpp"
#include "host/env.hpp"
#include "host/ofd_lock.hpp"
#include "host/read_gate.hpp"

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
  void TearDown() override {
    std::filesystem::remove_all(root_);
    // Gates of the children that ended with a file open, as killed ones do.
    ReadGate::Sweep();
  }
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

// Each append is reported where it landed, too: read back there at once
// (nothing here overwrites a record), whoever appended in between.
TEST_F(PosixEnvTest, AppendsFromSeveralProcessesNeverOverlap) {
  Put("db", "");
  ASSERT_EQ(chmod(Path("db").c_str(), 0644), 0);
  constexpr int kProcs = 4;
  constexpr int kEach = 300;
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
        std::string back(kRecord, '\0');
        if (env->ReadAt(h, at, std::as_writable_bytes(std::span(back))) != kRecord || back != rec) _exit(2);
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

// Appends go through a description of the open file made for them; it is
// the file the handle holds, not whatever its name stands for by then.
TEST_F(PosixEnvTest, AppendsLandInTheOpenFileAfterItsNameWasReplaced) {
  Put("db", "head");
  const Handle h = env_->FreeHandle();
  env_->OpenShared(h, Path("db"));
  ASSERT_EQ(rename(Path("db").c_str(), Path("db.old").c_str()), 0);
  Put("db", "other");
  EXPECT_EQ(env_->Append(h, Bytes("one")), 4);
  EXPECT_EQ(env_->Append(h, Bytes("two")), 7);
  env_->Close(h);
  std::ifstream old(Path("db.old")), now(Path("db"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "headonetwo");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(now), {}), "other");
}

// Where no description for appends can be made (here: no descriptor left),
// an append still lands at the true end and says where, other openers'
// appends between them included.
TEST_F(PosixEnvTest, AppendsWithoutADescriptionOfTheirOwnStillLandAtTheEnd) {
  Put("db", "head");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto env = NewPosixEnv();
    const Handle h = env->FreeHandle();
    env->OpenShared(h, Path("db"));
    auto other = NewPosixEnv();
    const Handle o = other->FreeHandle();
    other->OpenShared(o, Path("db"));
    // Every descriptor below the limit is taken: no open can succeed.
    const int lowestFree = dup(0);
    close(lowestFree);
    const struct rlimit none = {static_cast<rlim_t>(lowestFree), static_cast<rlim_t>(lowestFree)};
    if (setrlimit(RLIMIT_NOFILE, &none) != 0) _exit(5);
    if (open("/proc/self/fd/0", O_RDONLY) >= 0) _exit(6);
    if (env->Append(h, Bytes("one")) != 4) _exit(1);
    if (other->Append(o, Bytes("two")) != 7) _exit(2);
    if (env->Append(h, Bytes("three")) != 10) _exit(3);
    std::string back(5, '\0');
    if (env->ReadAt(h, 10, std::as_writable_bytes(std::span(back))) != 5 || back != "three") _exit(4);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(Path("db"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "headonetwothree");
}

// The descriptions made for appends never cost a process the files it
// could open: as many handles that append can be open as handles that do
// not.
TEST_F(PosixEnvTest, AppendingHandlesAreAsManyAsTheDescriptorLimitAllowsOthers) {
  Put("db", "");
  // `spent` descriptors open first: the last open may find none free for
  // the file, or for its read gate.
  const auto openable = [&](bool append, int spent) {
    const pid_t child = fork();
    if (child == 0) {
      const struct rlimit few = {64, 64};
      if (setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(255);
      for (int i = 0; i < spent; ++i) open("/dev/null", O_RDONLY);
      auto env = NewPosixEnv();
      int open = 0;
      try {
        for (;; ++open) {
          const Handle h = env->FreeHandle();
          env->OpenShared(h, Path("db"));
          if (append) env->Append(h, Bytes("x"));
        }
      } catch (const Error&) {
      }
      _exit(open);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  for (int spent = 0; spent < 3; ++spent) {
    SCOPED_TRACE(testing::Message() << spent << " descriptors spent first");
    const int plain = openable(false, spent);
    ASSERT_GT(plain, 20);
    ASSERT_LT(plain, 64);
    EXPECT_EQ(openable(true, spent), plain);
  }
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
    return "/dev/shm" + ReadGate::NameOf(st);
  }
  // The id of the segment the gate object at `gate` names; -1 when none.
  static int SegmentIdAt(const std::string& gate) {
    const int g = open(gate.c_str(), O_RDONLY);
    ReadGate::Named named = {};
    const bool read = g >= 0 && pread(g, &named, sizeof named, 0) == static_cast<ssize_t>(sizeof named);
    if (g >= 0) close(g);
    return read && named.mark == ReadGate::kMark ? static_cast<int>(named.segment) : -1;
  }
  // The status of the segment of the file's gate; false when there is none.
  bool SegmentOf(const std::string& name, struct shmid_ds& st) {
    const int id = SegmentIdAt(GatePath(name));
    return id >= 0 && shmctl(id, IPC_STAT, &st) == 0;
  }
  // The segment of the file's gate, attached as another process would.
  ReadGate::Segment* AttachSegment(const std::string& name) {
    const int id = SegmentIdAt(GatePath(name));
    void* at = id < 0 ? reinterpret_cast<void*>(-1) : shmat(id, nullptr, 0);
    EXPECT_NE(at, reinterpret_cast<void*>(-1)) << "no segment for " << name;
    if (at == reinterpret_cast<void*>(-1)) return nullptr;
    attached_.push_back(at);
    return static_cast<ReadGate::Segment*>(at);
  }
  // The counts of the file's gate, as another process would see them.
  ReadGate::Counters* MapCounts(const std::string& name) {
    ReadGate::Segment* segment = AttachSegment(name);
    return segment ? &segment->counters : nullptr;
  }
  // Checks the file's gate: its object's mode, its segment's mode, and
  // that both are the file owner's, of the file's group when the group may
  // use them.
  void ExpectGate(const std::string& name, mode_t objectMode, mode_t segmentMode) {
    struct stat gate, file;
    ASSERT_EQ(stat(Path(name).c_str(), &file), 0);
    ASSERT_EQ(stat(GatePath(name).c_str(), &gate), 0) << "no gate";
    EXPECT_EQ(gate.st_mode & 07777, objectMode);
    EXPECT_EQ(gate.st_uid, file.st_uid);
    if ((objectMode & 070) != 0) {
      EXPECT_EQ(gate.st_gid, file.st_gid);
    }
    struct shmid_ds seg;
    ASSERT_TRUE(SegmentOf(name, seg)) << "no segment";
    EXPECT_EQ(seg.shm_perm.mode & 0777, segmentMode);
    EXPECT_EQ(seg.shm_perm.uid, file.st_uid);
    EXPECT_NE(seg.shm_perm.mode & SHM_DEST, 0) << "not freed with its last user";
    if ((segmentMode & 070) != 0) {
      EXPECT_EQ(seg.shm_perm.gid, file.st_gid);
    }
    EXPECT_EQ(seg.shm_segsz, ReadGate::kSegmentBytes);
  }
  void TearDown() override {
    for (void* at : attached_) shmdt(at);
    for (int id : made_) shmctl(id, IPC_RMID, nullptr);
    PosixEnvTest::TearDown();
  }
  // Appends `bytes` through h and checks that they are where the append
  // says they landed, and that the file ends with them.
  void AppendAndFind(Env& env, Handle h, const std::string& bytes, const std::string& why) {
    SCOPED_TRACE(why);
    const int64_t at = env.Append(h, Bytes(bytes));
    EXPECT_EQ(at + static_cast<int64_t>(bytes.size()), env.Length(h));
    std::string back(bytes.size(), '\0');
    env.ReadAt(h, at, std::as_writable_bytes(std::span(back)));
    EXPECT_EQ(back, bytes);
  }
  // Appends to the file as a program that knows nothing of the gate.
  void AppendOutside(const std::string& name, const std::string& bytes) {
    const int fd = open(Path(name).c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  // Whether reads through h, by position and by a move, go without their
  // lock: another opener holds a write lock on every data byte (as a writer
  // outside every gate would, uncounted), and a read that takes its lock
  // waits for it, which the kernel lists.
  bool ReadsWithoutLock(Env& env, Handle h, const std::string& name) {
    const int all = open(Path(name).c_str(), O_RDWR);
    struct stat file;
    if (all < 0 || fstat(all, &file) != 0 || !ofd::TryLock(all, F_WRLCK, 0, ofd::kLockBase)) {
      ADD_FAILURE() << "cannot hold the file's bytes";
      if (all >= 0) close(all);
      return false;
    }
    std::atomic<bool> done{false};
    std::thread reader([&] {
      std::vector<std::byte> byte(1);
      env.ReadAt(h, 0, byte);
      env.SeekAndRead(h, 0, byte);
      done = true;
    });
    const std::string waiter = ":" + std::to_string(file.st_ino) + " ";
    bool waits = false;
    for (int i = 0; i < 10000 && !done.load() && !waits; ++i) {
      std::ifstream locks("/proc/locks");
      std::string line;
      while (std::getline(locks, line)) waits |= line.find("->") != std::string::npos && line.find(waiter) != std::string::npos;
      if (!waits) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(all);
    reader.join();
    return done.load() && !waits;
  }
  // Holds a read lock on the use byte of the gate object at `gate`, as a
  // user of it does, once its name is seen to stand for the object still
  // (another process's sweep may take a gate nobody uses first); -1 if it
  // cannot. `flags` may make the object.
  static int Watch(const std::string& gate, int flags = 0) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const int g = open(gate.c_str(), O_RDWR | flags, 0600);
      struct stat mine, named;
      if (g >= 0 && ofd::TryLock(g, F_RDLCK, 0, 1) && fstat(g, &mine) == 0 && stat(gate.c_str(), &named) == 0 &&
          mine.st_ino == named.st_ino)
        return g;
      if (g >= 0) close(g);
    }
    return -1;
  }
  // How a gate is made by hand, as another build or another user could
  // make it; by default as this build makes it for a file its group may
  // write.
  struct HandMade {
    mode_t object = 0640, segment = 0660;
    uid_t creator = geteuid();  // the segment's maker
    std::optional<uid_t> owner{};  // the segment's; by default the file's
    std::optional<gid_t> group{};  // the segment's; by default the file's
    size_t size = ReadGate::kSegmentBytes;
    uint64_t mark = ReadGate::kMark;
    uint64_t inodeOff = 0;  // the segment names the file this far past it
    std::function<bool(int)> objectThen{};  // further changes to the object
  };
  // Makes the gate of the file `name` by hand, held in use (Watch): the
  // object open, or -1.
  int MakeByHand(const std::string& name, const HandMade& how) {
    struct stat file;
    if (stat(Path(name).c_str(), &file) != 0) return -1;
    int id = -1;
    if (how.creator == geteuid()) {
      id = shmget(IPC_PRIVATE, how.size, IPC_CREAT | 0600);
    } else {
      int made[2];
      if (pipe(made) != 0) return -1;
      const pid_t child = fork();
      if (child == 0) {
        int mine = -1;
        if (setuid(how.creator) == 0) mine = shmget(IPC_PRIVATE, how.size, IPC_CREAT | 0600);
        _exit(write(made[1], &mine, sizeof mine) == sizeof mine ? 0 : 1);
      }
      if (read(made[0], &id, sizeof id) != sizeof id) id = -1;
      waitpid(child, nullptr, 0);
      close(made[0]);
      close(made[1]);
    }
    if (id < 0) return -1;
    made_.push_back(id);
    void* at = shmat(id, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) return -1;
    auto* segment = static_cast<ReadGate::Segment*>(at);
    segment->mark = how.mark;
    segment->device = file.st_dev;
    segment->inode = file.st_ino + how.inodeOff;
    shmdt(at);
    struct shmid_ds st;
    if (shmctl(id, IPC_STAT, &st) != 0) return -1;
    st.shm_perm.uid = how.owner.value_or(file.st_uid);
    st.shm_perm.gid = how.group.value_or(file.st_gid);
    st.shm_perm.mode = how.segment;
    if (shmctl(id, IPC_SET, &st) != 0 || shmctl(id, IPC_STAT, &st) != 0 || st.shm_perm.cuid != how.creator) return -1;
    const int g = Watch(GatePath(name), O_CREAT | O_EXCL);
    const ReadGate::Named named = {ReadGate::kMark, id};
    if (g < 0 || fchown(g, -1, file.st_gid) != 0 || fchmod(g, how.object) != 0 ||
        pwrite(g, &named, sizeof named, 0) != sizeof named || (how.objectThen && !how.objectThen(g))) {
      if (g >= 0) close(g);
      return -1;
    }
    return g;
  }
  std::vector<void*> attached_;
  std::vector<int> made_;  // segments made by hand, removed at the end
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

TEST_F(ReadGateTest, OnlyAFileItsOwnerAndGroupAloneWriteHasOneAndItsLastUserRemovesIt) {
  // The gate is made as its writers need it whatever the umask: every one
  // of them can open it, and nobody else can write it.
  const mode_t umaskWas = umask(027);
  struct Case {
    mode_t file;
    mode_t object, segment;  // 0: none
    bool otherGroup = false;  // the file's group is not its maker's (root alone can make that here)
  } const cases[] = {{0644, 0600, 0600},       {0600, 0600, 0600}, {0664, 0640, 0660}, {0660, 0640, 0660},
                     {0664, 0640, 0660, true}, {0666, 0, 0},       {0646, 0, 0},       {0622, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.file << (c.otherGroup ? " of another group" : ""));
    if (c.otherGroup && geteuid() != 0) continue;
    Put("f", "x");
    Chmod("f", c.file);
    if (c.otherGroup) {
      ASSERT_EQ(chown(Path("f").c_str(), -1, 4242), 0);
    }
    const std::unique_ptr<Env> other = NewPosixEnv();
    const Handle a = Open(*env_, "f");
    const Handle b = Open(*other, "f", true);
    const bool gated = c.object != 0;
    EXPECT_EQ(std::filesystem::exists(GatePath("f")), gated);
    if (gated) ExpectGate("f", c.object, c.segment);
    const int segment = SegmentIdAt(GatePath("f"));
    EXPECT_EQ(ReadsWithoutLock(*env_, a, "f"), gated);
    EXPECT_EQ(ReadsWithoutLock(*other, b, "f"), gated);
    env_->Close(a);
    EXPECT_EQ(std::filesystem::exists(GatePath("f")), gated) << "removed while another opener uses it";
    other->Close(b);
    EXPECT_FALSE(std::filesystem::exists(GatePath("f")));
    struct shmid_ds left;
    if (gated) {
      EXPECT_NE(shmctl(segment, IPC_STAT, &left), 0) << "the segment outlived its users";
    }
  }
  umask(umaskWas);
  // An Env that ends with the file still open lets it go too.
  Put("own", "x");
  Chmod("own", 0644);
  const std::unique_ptr<Env> leaving = NewPosixEnv();
  Open(*leaving, "own");
  EXPECT_TRUE(std::filesystem::exists(GatePath("own")));
  const std::string gate = GatePath("own");
  const_cast<std::unique_ptr<Env>&>(leaving).reset();
  EXPECT_FALSE(std::filesystem::exists(gate));
}

// A file whose mode or group changes while a gate user has it open admits
// no writer that cannot rely on the gate, nor count its writes there: made
// writable by others, the gate leaves them out; no longer writable by the
// gate's group, that group's members could still write the counts. Readers
// do no harm, and read under their locks. Once the gate's users are gone,
// the next opener makes the gate the file needs now.
TEST_F(ReadGateTest, AWriterOutsideTheGateIsRefusedWhileTheGateIsInUse) {
  struct Case {
    mode_t before, after;
    mode_t objectAfter, segmentAfter;  // 0: none
    bool otherGroup = false;  // the file's group changes too (root alone can do that here)
  } const cases[] = {{0644, 0666, 0, 0},       {0664, 0666, 0, 0},      {0664, 0644, 0600, 0600},
                     {0660, 0600, 0600, 0600}, {0664, 0664, 0640, 0660, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.before << " to " << c.after
                                    << (c.otherGroup ? " and another group" : ""));
    if (c.otherGroup && geteuid() != 0) continue;
    Put("f", "x");
    Chmod("f", c.before);
    const std::unique_ptr<Env> other = NewPosixEnv();
    const Handle a = Open(*env_, "f");
    Chmod("f", c.after);
    if (c.otherGroup) {
      ASSERT_EQ(chown(Path("f").c_str(), -1, 4242), 0);
    }
    const Handle refused = other->FreeHandle();
    EXPECT_EQ(ErrorOf([&] { other->OpenShared(refused, Path("f")); }), 70);
    const Handle reader = Open(*other, "f", true);
    EXPECT_FALSE(ReadsWithoutLock(*other, reader, "f"));
    other->Close(reader);
    env_->Close(a);
    const Handle b = Open(*other, "f");
    EXPECT_EQ(std::filesystem::exists(GatePath("f")), c.objectAfter != 0);
    if (c.objectAfter != 0) ExpectGate("f", c.objectAfter, c.segmentAfter);
    other->Close(b);
  }
}

// A writer that died between its two counts leaves them apart, and every
// read would take its lock for good; the next opener sets them right, and
// so do the reads of an opener that keeps finding them apart.
TEST_F(ReadGateTest, CountsLeftApartByAWriterThatDiedAreSetRightByTheNextOpener) {
  Put("f", "x");
  Chmod("f", 0644);
  const Handle a = Open(*env_, "f");
  ReadGate::Counters* gate = MapCounts("f");
  ASSERT_NE(gate, nullptr);
  gate->begun.fetch_add(1);
  ASSERT_NE(gate->begun.load(), gate->ended.load());
  const std::unique_ptr<Env> other = NewPosixEnv();
  const Handle b = Open(*other, "f");
  EXPECT_EQ(gate->begun.load(), gate->ended.load());
  // Left apart while both are open: reads that keep finding them so set
  // them right too (each such read took its lock meanwhile).
  gate->begun.fetch_add(1);
  std::vector<std::byte> byte(1);
  for (int i = 0; i < 1000 && gate->begun.load() != gate->ended.load(); ++i) {
    ASSERT_EQ(env_->ReadAt(a, 0, byte), 1u);
    EXPECT_EQ(byte[0], std::byte{'x'});
  }
  EXPECT_EQ(gate->begun.load(), gate->ended.load());
  other->Close(b);
  env_->Close(a);
}

// An append of a handle that knew the file's length takes it from the gate's
// length counts instead of asking the kernel; whatever another opener did
// to the length in between, the append is still reported where it landed.
TEST_F(ReadGateTest, AppendsAreFoundWhereTheyLandedWhateverAnotherOpenerDidBetween) {
  struct Case {
    const char* what;
    std::function<void(Env&, Handle)> between;
  };
  const std::vector<Case> cases = {
      {"nothing", [](Env&, Handle) {}},
      {"an append", [](Env& e, Handle h) { e.Append(h, Bytes("other")); }},
      {"a cut", [](Env& e, Handle h) { e.Truncate(h, 3); }},
      {"a cut to where it was", [](Env& e, Handle h) { e.Truncate(h, e.Length(h)); }},
      {"a write past the end",
       [](Env& e, Handle h) { e.WriteAt(h, e.Length(h) + 2, Bytes("past")); }},
      {"a write in place", [](Env& e, Handle h) { e.WriteAt(h, 0, Bytes("y")); }},
      {"a take-back",
       [](Env& e, Handle h) {
         const int64_t at = e.Append(h, Bytes("back"));
         ASSERT_TRUE(e.TakeBack(h, at, 4, Bytes("back")));
       }},
      {"an append and a cut back to the same length",
       [](Env& e, Handle h) {
         const int64_t length = e.Length(h);
         e.Append(h, Bytes("gone"));
         e.Truncate(h, length);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("f", "header");
    Chmod("f", 0644);
    const std::unique_ptr<Env> other = NewPosixEnv();
    const Handle a = Open(*env_, "f");
    const Handle b = Open(*other, "f");
    // The handle's own appends are found; the second from the length the
    // first left known.
    AppendAndFind(*env_, a, "first", "first");
    AppendAndFind(*env_, a, "second", "second");
    c.between(*other, b);
    AppendAndFind(*env_, a, "third", "after the other opener's change");
    AppendAndFind(*env_, a, "fourth", "the one after");
    // The same Env, through another handle (another description).
    const Handle a2 = Open(*env_, "f");
    c.between(*env_, a2);
    AppendAndFind(*env_, a, "fifth", "after another handle's change");
    env_->Close(a2);
    other->Close(b);
    env_->Close(a);
  }
}

// Openers appending at once, each through its own description: every
// append is found where it was reported, with its own bytes (a length
// taken as known while another's append slipped in would point at the
// other's record).
TEST_F(ReadGateTest, AppendsAtOnceAreEachFoundWhereTheyWereReported) {
  Put("f", "");
  Chmod("f", 0644);
  constexpr int kWriters = 3;
  constexpr int kEach = 20000;
  std::vector<std::unique_ptr<Env>> envs;
  std::vector<Handle> handles;
  for (int w = 0; w < kWriters; ++w) {
    envs.push_back(NewPosixEnv());
    handles.push_back(Open(*envs.back(), "f"));
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      Env& env = *envs[w];
      std::string rec = "w?-000000";
      std::string back(rec.size(), '\0');
      for (int i = 0; i < kEach; ++i) {
        std::snprintf(rec.data(), rec.size() + 1, "w%d-%06d", w, i);
        const int64_t at = env.Append(handles[w], Bytes(rec));
        env.ReadAt(handles[w], at, std::as_writable_bytes(std::span(back)));
        if (back != rec) ++wrong;
      }
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(envs[0]->Length(handles[0]), int64_t{kWriters} * kEach * 9);
  for (int w = 0; w < kWriters; ++w) envs[w]->Close(handles[w]);
}

// An opener that joined the gate while a writer outside it was open does not
// rely on the gate's counts, but still counts its own appends there for
// those who joined after that writer left.
TEST_F(ReadGateTest, AnOpenerThatCannotRelyOnTheGateStillCountsItsAppends) {
  Put("f", "header");
  Chmod("f", 0666);
  const std::unique_ptr<Env> outside = NewPosixEnv();
  const Handle w = Open(*outside, "f");  // no gate: anyone may write
  Chmod("f", 0644);
  const Handle early = Open(*env_, "f");
  outside->Close(w);
  const std::unique_ptr<Env> late = NewPosixEnv();
  const Handle l = Open(*late, "f");
  AppendAndFind(*late, l, "late", "the later opener's first");
  AppendAndFind(*env_, early, "early", "the early opener's");
  AppendAndFind(*late, l, "late again", "the later opener's next");
  late->Close(l);
  env_->Close(early);
}

// The narrowest race: another opener's append begins and lands after this
// handle's append began (its count taken, as it knew the length) but
// before its write. The handle, stopped by a tracer on entering its write,
// must not take its bytes to have landed at the length it knew.
TEST_F(ReadGateTest, AnAppendThatSlipsInBeforeTheWriteIsSeen) {
#if defined(__x86_64__)
  Put("f", "header");
  Chmod("f", 0644);
  const Handle b = Open(*env_, "f");
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(3);
    raise(SIGSTOP);
    auto env = NewPosixEnv();
    const Handle a = env->FreeHandle();
    env->OpenShared(a, Path("f"));
    env->Append(a, Bytes("first"));
    const int64_t at = env->Append(a, Bytes("second"));
    _exit(write(report[1], &at, sizeof at) == sizeof at ? 0 : 4);
  }
  close(report[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (!WIFSTOPPED(status)) GTEST_SKIP() << "cannot trace a child here";
  ASSERT_EQ(ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD), 0);
  // Stops at each entry and exit of a system call; the second append's
  // entry (a write, or a pwritev2 where no description for appends could be
  // made) is where the other append slips in.
  int writes = 0;
  bool inside = false;
  while (ptrace(PTRACE_SYSCALL, child, nullptr, nullptr) == 0 && waitpid(child, &status, 0) == child &&
         WIFSTOPPED(status)) {
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) continue;
    inside = !inside;
    struct user_regs_struct regs;
    ASSERT_EQ(ptrace(PTRACE_GETREGS, child, nullptr, &regs), 0);
    const bool appending = regs.orig_rax == SYS_write || regs.orig_rax == SYS_pwritev2;
    if (inside && appending && ++writes == 2) {
      env_->Append(b, Bytes("slipped in"));
      ptrace(PTRACE_DETACH, child, nullptr, nullptr);
      break;
    }
  }
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  int64_t at = -1;
  ASSERT_EQ(read(report[0], &at, sizeof at), static_cast<ssize_t>(sizeof at));
  close(report[0]);
  std::string back(6, '\0');
  env_->ReadAt(b, at, std::as_writable_bytes(std::span(back)));
  EXPECT_EQ(back, "second");
  EXPECT_EQ(at, env_->Length(b) - 6);
  env_->Close(b);
#else
  GTEST_SKIP() << "the tracer reads x86-64 registers";
#endif
}

// What the appends take as known is what only the gate's users do: an
// append by a program outside Tessel, between two appends of a handle that
// knew the length, goes unseen (AppendAbove says why that is allowed). Were
// the length asked of the kernel each time, the test above would pass with
// no gain; this one shows the length is taken as known.
TEST_F(ReadGateTest, AnAppendOutsideTesselBetweenTwoAppendsGoesUnseen) {
  Put("f", "header");
  Chmod("f", 0644);
  const Handle a = Open(*env_, "f");
  const int64_t first = env_->Append(a, Bytes("first"));
  AppendOutside("f", "outside");
  EXPECT_EQ(env_->Append(a, Bytes("second")), first + 5);
  env_->Close(a);
}

// A length change under way, begun by another opener but not yet made, is
// not taken for done: the count of changes begun is raised here as that
// opener's, its bytes land later, and only then does its count end. A
// handle that took the length as known while the change was under way
// would report its next append where the other's bytes are.
TEST_F(ReadGateTest, ALengthChangeUnderWayIsWaitedForBeforeTheLengthIsKnownAgain) {
  Put("f", "header");
  Chmod("f", 0644);
  const std::unique_ptr<Env> other = NewPosixEnv();
  const Handle a = Open(*env_, "f");
  const Handle b = Open(*other, "f");
  ReadGate::Counters* counts = MapCounts("f");
  counts->lengthBegun.fetch_add(1);  // the other opener begins an append
  // Many appends while it is under way: while the other opener is open its
  // count may be a change still to come, so it is never set as ended.
  for (int i = 0; i < 300; ++i) AppendAndFind(*env_, a, "mine", "while the other's change is under way");
  EXPECT_NE(counts->lengthBegun.load(), counts->lengthEnded.load());
  AppendOutside("f", "its bytes");  // the other opener's append lands
  counts->lengthEnded.fetch_add(1);
  AppendAndFind(*env_, a, "after", "after the other's change ended");
  AppendAndFind(*env_, a, "again", "and the next");
  other->Close(b);
  env_->Close(a);
}

// A writer that dies between its length counts leaves them apart for good;
// the appends then ask the kernel. With no other writer open, a writer's
// join, or its appends that keep finding the counts apart, set them right,
// and the lengths known from then on are still exact.
TEST_F(ReadGateTest, LengthCountsLeftApartByAWriterThatDiedAreSetRightWhenNoOtherWriterIsOpen) {
  Put("f", "header");
  Chmod("f", 0644);
  const std::unique_ptr<Env> other = NewPosixEnv();
  const Handle reader = Open(*other, "f", true);  // keeps the gate
  ReadGate::Counters* counts = MapCounts("f");
  counts->lengthBegun.fetch_add(1);  // a writer died after its append
  AppendOutside("f", "dead writer's");
  const Handle a = Open(*env_, "f");
  EXPECT_EQ(counts->lengthBegun.load(), counts->lengthEnded.load()) << "not set right by the join";
  AppendAndFind(*env_, a, "first", "first");
  // Left apart while this writer is open: its appends set them right.
  counts->lengthBegun.fetch_add(1);
  AppendOutside("f", "another dead one's");
  for (int i = 0; i < 300; ++i) AppendAndFind(*env_, a, "mine", "while apart");
  EXPECT_EQ(counts->lengthBegun.load(), counts->lengthEnded.load()) << "not set right by the appends";
  AppendAndFind(*env_, a, "known", "known again");
  env_->Close(a);
  other->Close(reader);
}

// A gate made anew while this one is still in use (its name removed from
// /dev/shm, as a logout's clean-up does, or an opener built with another
// layout of the counts, which names its gate otherwise) holds other counts:
// a writer there is refused, so the counts here still see every change.
TEST_F(ReadGateTest, AWriterOfAnotherGateForTheSameFileIsRefused) {
  Put("f", "header");
  Chmod("f", 0644);
  const Handle a = Open(*env_, "f");
  AppendAndFind(*env_, a, "first", "first");
  std::filesystem::remove(GatePath("f"));
  const std::unique_ptr<Env> other = NewPosixEnv();
  const Handle refused = other->FreeHandle();
  EXPECT_EQ(ErrorOf([&] { other->OpenShared(refused, Path("f")); }), 70);
  const Handle reader = Open(*other, "f", true);
  AppendAndFind(*env_, a, "second", "after");
  other->Close(reader);
  env_->Close(a);
  // An opener of another gate holds its identity's lock byte; a writer
  // joining this file's gate then is refused, a reader is not.
  const int foreign = open(Path("f").c_str(), O_RDONLY);
  ASSERT_GE(foreign, 0);
  ASSERT_TRUE(ofd::TryLock(foreign, F_RDLCK, ofd::kGateIdBase, 1));
  const Handle writer = env_->FreeHandle();
  EXPECT_EQ(ErrorOf([&] { env_->OpenShared(writer, Path("f")); }), 70);
  const Handle r = Open(*env_, "f", true);
  std::vector<std::byte> bytes(6);
  EXPECT_EQ(env_->ReadAt(r, 0, bytes), 6u);
  env_->Close(r);
  close(foreign);
  std::filesystem::remove(GatePath("f"));  // made by the refused writer
}

// Counts left apart are set right under a read lock on every data byte,
// which must keep out every change counted at the gate: a cut, like a write,
// waits for it, so it is never under way while the counts are set equal.
TEST_F(ReadGateTest, CutsWaitForAReadLockOnAllTheData) {
  struct Case {
    const char* what;
    std::function<void(Env&, Handle)> cut;
    int64_t length;
  };
  const std::vector<Case> cases = {
      {"a truncation", [](Env& e, Handle h) { e.Truncate(h, 2); }, 2},
      {"a take-back", [](Env& e, Handle h) { EXPECT_TRUE(e.TakeBack(h, 4, 2, Bytes("ef"))); }, 4},
      {"a write", [](Env& e, Handle h) { e.WriteAt(h, 1, Bytes("x")); }, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("f", "abcdef");
    Chmod("f", 0644);
    const Handle h = Open(*env_, "f");
    const int all = open(Path("f").c_str(), O_RDONLY);
    ASSERT_GE(all, 0);
    ASSERT_TRUE(ofd::TryLock(all, F_RDLCK, 0, ofd::kLockBase));
    std::atomic<bool> done{false};
    std::thread cutter([&] {
      c.cut(*env_, h);
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load()) << "went ahead under the read lock";
    EXPECT_EQ(std::filesystem::file_size(Path("f")), 6u);
    close(all);
    cutter.join();
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(Path("f"))), c.length);
    env_->Close(h);
  }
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

// A gate a reader of the file could be hurt through by anyone who cannot
// write the file is never joined: its opener reads under its locks and
// writes outside every gate. Each gate is made by hand as this build makes
// it but for one thing, and held in use (by the test's watch on its use
// byte), as by users of a gate made before the file's mode changed, so the
// file's owner does not make it again; made with nothing amiss, it is
// joined.
TEST_F(ReadGateTest, AGateOthersThanTheFilesWritersMayWriteIsNotJoined) {
  const bool root = geteuid() == 0;
  // An access list on the gate object naming another user, who may write it.
  const auto nameAnother = [](int g) {
    struct Entry {
      uint16_t tag, perm;
      uint32_t id;
    };
    struct {
      uint32_t version = 2;
      Entry entries[5] = {{0x01, 6, ~0u}, {0x02, 6, 4243}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}};
    } acl;
    return fsetxattr(g, "system.posix_acl_access", &acl, sizeof acl, 0) == 0;
  };
  const HandMade ownerOnly = {.object = 0600, .segment = 0600};
  struct Case {
    const char* what;
    mode_t file;
    HandMade how;
    bool joined = false;
    bool needsRoot = false;
  } const cases[] = {
      {"nothing amiss", 0664, {}, true},
      {"nothing amiss for an owner-only file", 0644, ownerOnly, true},
      {"others may write its object", 0664, {.object = 0646}},
      {"its group may write its object", 0664, {.object = 0660}},
      {"an access list on its object names another user", 0664, {.objectThen = nameAnother}},
      {"its object's owner is not the file's", 0664,
       {.objectThen = [](int g) { return fchown(g, 4241, -1) == 0; }}, false, true},
      {"others may use its segment", 0664, {.segment = 0666}},
      {"others alone may use its segment", 0664, {.segment = 0606}},
      {"its segment's group may use it, not the file", 0644, {.object = 0600, .segment = 0660}},
      {"its segment's group is not the file's", 0664, {.group = 4242}},
      {"its segment's owner is not the file's", 0664, {.owner = 4241}},
      {"its segment was made by another user", 0664, {.creator = 4241}, false, true},
      {"its segment is of another size", 0664, {.size = 2 * ReadGate::kSegmentBytes}},
      {"its segment serves another file", 0664, {.inodeOff = 1}},
      {"its segment is of another build", 0664, {.mark = ReadGate::kMark + 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !root) continue;
    Put("f", "abc");
    Chmod("f", c.file);
    const std::string gate = GatePath("f");
    const int watching = MakeByHand("f", c.how);
    ASSERT_GE(watching, 0) << "cannot make the gate: " << std::strerror(errno);
    ReadGate::Segment* segment = AttachSegment("f");
    ASSERT_NE(segment, nullptr);
    struct stat before;
    ASSERT_EQ(fstat(watching, &before), 0);
    const Handle writer = env_->FreeHandle();
    EXPECT_EQ(ErrorOf([&] { env_->OpenShared(writer, Path("f")); }), 0) << "no other gate is in use";
    const Handle reader = Open(*env_, "f", true);
    EXPECT_EQ(ReadsWithoutLock(*env_, writer, "f"), c.joined);
    EXPECT_EQ(ReadsWithoutLock(*env_, reader, "f"), c.joined);
    AppendAndFind(*env_, writer, "record", c.joined ? "through the gate" : "outside the gate");
    EXPECT_EQ(segment->counters.identity.load() != 0, c.joined) << "joined or not";
    struct stat after;
    ASSERT_EQ(stat(gate.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    env_->Close(reader);
    env_->Close(writer);
    close(watching);
    std::filesystem::remove(gate);
  }
  if (!root) GTEST_SKIP() << "the gates of other owners and makers need root to make";
}

// The owner's own gate that nobody uses, but made for another mode of the
// file (its users killed before the mode changed), is made again as the file
// needs it now: its group's members could not join one 0600, and one 0660
// of a file they may no longer write is not to be relied on.
TEST_F(ReadGateTest, AnUnusedGateOfTheOwnerMadeForAnotherModeIsMadeAgain) {
  struct Case {
    mode_t file;
    HandMade left;
    mode_t object, segment;  // as made again
  } const cases[] = {{0644, {}, 0600, 0600}, {0664, {.object = 0600, .segment = 0600}, 0640, 0660}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.file << " with a gate " << c.left.object);
    Put("f", "abc");
    Chmod("f", c.file);
    const int left = MakeByHand("f", c.left);
    ASSERT_GE(left, 0);
    close(left);
    const Handle h = Open(*env_, "f");
    ExpectGate("f", c.object, c.segment);
    EXPECT_TRUE(ReadsWithoutLock(*env_, h, "f"));
    env_->Close(h);
  }
}

// A child process that runs `body` as the user `uid` whose one group is
// `gid`; the body's `pause` stops it until the test resumes it.
class AsUser {
 public:
  using Body = std::function<int(const std::function<void()>& pause)>;
  AsUser(uid_t uid, gid_t gid, const Body& body) {
    if (pipe(up_) != 0 || pipe(down_) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(up_[0]);
      close(down_[1]);  // else the pause would never see the test end
      if (setgroups(1, &gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(100);
      const auto pause = [this] {
        char c = 'p';
        if (write(up_[1], &c, 1) != 1 || read(down_[0], &c, 1) != 1) _exit(101);
      };
      int result = 102;
      try {
        result = body(pause);
      } catch (const Error& e) {
        result = e.number();
      } catch (...) {
      }
      _exit(result);
    }
    close(up_[1]);
    close(down_[0]);
  }
  ~AsUser() {
    close(down_[1]);
    if (pid_ > 0) Wait();
    close(up_[0]);
  }
  // False when the body ended instead.
  bool Paused() {
    char c;
    return read(up_[0], &c, 1) == 1;
  }
  void Resume() { (void)!write(down_[1], "r", 1); }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
  }

 private:
  int up_[2] = {-1, -1};
  int down_[2] = {-1, -1};
  pid_t pid_ = 0;
};

// On a file its group may write, a member of the group who is not the owner
// makes no gate (one of the member's would not be the owner's, and is never
// joined), joins the owner's and writes through it; the last user being a
// member, who cannot remove the owner's gate from the shared folder, the
// gate stays until the owner's sweep removes it.
TEST_F(ReadGateTest, AGroupMemberJoinsTheOwnersGateAndTheOwnerRemovesIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as the owner and a member of the group";
  // Users of this process alone: another's test sweeping as the same
  // owner would take the gate left to the owner's sweep here.
  const uid_t kOwner = 300000 + 4 * static_cast<uid_t>(getpid() % 100000), kMember = kOwner + 1;
  const gid_t kGroup = kOwner + 2;
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  Put("f", "abc");
  Chmod("f", 0664);
  ASSERT_EQ(chown(Path("f").c_str(), kOwner, kGroup), 0);
  const std::string file = Path("f");
  const std::string gate = GatePath("f");
  const auto writer = [&](const std::string& record) {
    return [&, record](const std::function<void()>& pause) {
      const std::unique_ptr<Env> env = NewPosixEnv();
      const Handle h = env->FreeHandle();
      env->OpenShared(h, file);
      if (!record.empty()) {
        const int64_t at = env->Append(h, Bytes(record));
        std::string back(record.size(), '\0');
        env->ReadAt(h, at, std::as_writable_bytes(std::span(back)));
        if (back != record) return 3;
      }
      pause();
      env->Close(h);
      return 0;
    };
  };
  {
    AsUser member(kMember, kGroup, writer(""));
    ASSERT_TRUE(member.Paused());
    EXPECT_FALSE(std::filesystem::exists(gate)) << "made by a member";
    member.Resume();
    EXPECT_EQ(member.Wait(), 0);
  }
  AsUser owner(kOwner, kGroup, writer("owner's"));
  ASSERT_TRUE(owner.Paused());
  struct stat made;
  ASSERT_EQ(stat(gate.c_str(), &made), 0);
  ExpectGate("f", 0640, 0660);
  // Outside the owner's gate, the member's writer would be refused.
  AsUser member(kMember, kGroup, writer("member's"));
  ASSERT_TRUE(member.Paused()) << "the member ended with " << member.Wait();
  owner.Resume();
  EXPECT_EQ(owner.Wait(), 0);
  member.Resume();
  EXPECT_EQ(member.Wait(), 0);
  // Root's sweeps (other tests') leave the owner's gates alone.
  struct stat left;
  ASSERT_EQ(stat(gate.c_str(), &left), 0) << "the member's leaving removed the gate";
  EXPECT_EQ(left.st_ino, made.st_ino);
  struct shmid_ds segment;
  EXPECT_FALSE(SegmentOf("f", segment)) << "the segment outlived its last user";
  // The owner's next opener finds the object naming no segment, removes it
  // and makes the gate anew, which a member joins again.
  {
    AsUser again(kOwner, kGroup, writer("owner's again"));
    ASSERT_TRUE(again.Paused()) << "the owner ended with " << again.Wait();
    struct stat remade;
    ASSERT_EQ(stat(gate.c_str(), &remade), 0);
    EXPECT_NE(remade.st_ino, made.st_ino);
    ExpectGate("f", 0640, 0660);
    AsUser member2(kMember, kGroup, writer("member's again"));
    ASSERT_TRUE(member2.Paused()) << "the member ended with " << member2.Wait();
    again.Resume();
    EXPECT_EQ(again.Wait(), 0);
    member2.Resume();
    EXPECT_EQ(member2.Wait(), 0);
  }
  // Left by the member again; the owner's sweep removes it.
  ASSERT_TRUE(std::filesystem::exists(gate));
  AsUser sweeper(kOwner, kGroup, [](const std::function<void()>&) { return ReadGate::Sweep(); });
  EXPECT_GE(sweeper.Wait(), 1);
  EXPECT_FALSE(std::filesystem::exists(gate));
}

// A member of the file's group may write the counts of the group's gate, as
// it may write the file itself, but nothing it may do to the gate ends
// another user's process: were the counts in an object the member may write,
// a cut of it would end every process mapping it (SIGBUS) at its next look
// at them. The owner's process, which holds the gate all along, reads the
// file's bytes through it before and after the member's worst.
TEST_F(ReadGateTest, NothingAGroupMemberDoesToTheGateEndsAnotherUsersProcess) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as the owner and a member of the group";
  const uid_t kOwner = 700000 + 4 * static_cast<uid_t>(getpid() % 100000), kMember = kOwner + 1;
  const gid_t kGroup = kOwner + 2;
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  const std::string bytes(100 * 64, 'r');
  Put("f", bytes);
  Chmod("f", 0664);
  ASSERT_EQ(chown(Path("f").c_str(), kOwner, kGroup), 0);
  const std::string file = Path("f");
  const std::string gate = GatePath("f");
  // Reads every record by position and by moves, as a reader of the file
  // does; false when a byte is not the file's.
  const auto readAll = [&](Env& env, Handle h) {
    std::vector<std::byte> record(64);
    for (int64_t at = 0; at < static_cast<int64_t>(bytes.size()); at += 64) {
      if (env.ReadAt(h, at, record) != 64 || env.SeekAndRead(h, at, record) != 64 ||
          record[63] != std::byte{'r'})
        return false;
    }
    return true;
  };
  AsUser owner(kOwner, kGroup, [&](const std::function<void()>& pause) {
    const std::unique_ptr<Env> env = NewPosixEnv();
    const Handle h = env->FreeHandle();
    env->OpenShared(h, file);
    if (!readAll(*env, h)) return 3;
    pause();
    for (int round = 0; round < 10; ++round) {
      if (!readAll(*env, h)) return 4;
    }
    env->Close(h);
    return 0;
  });
  ASSERT_TRUE(owner.Paused()) << "the owner ended with " << owner.Wait();
  ASSERT_TRUE(std::filesystem::exists(gate));
  AsUser member(kMember, kGroup, [&](const std::function<void()>&) {
    // A user of the gate itself, as any member may be.
    const std::unique_ptr<Env> env = NewPosixEnv();
    const Handle h = env->FreeHandle();
    env->OpenShared(h, file);
    // The object: cut it, through any descriptor that can be had, and
    // remove it.
    for (const int flags : {O_RDWR, O_RDONLY}) {
      const int g = open(gate.c_str(), flags);
      if (g < 0) continue;
      (void)!ftruncate(g, 0);
      close(g);
    }
    (void)!unlink(gate.c_str());
    // The segment it names: remove it, open it to all, write every count
    // and then drop its pages.
    const int id = SegmentIdAt(gate);
    if (id >= 0) {
      shmctl(id, IPC_RMID, nullptr);
      struct shmid_ds st;
      if (shmctl(id, IPC_STAT, &st) == 0) {
        st.shm_perm.mode = 0666;
        shmctl(id, IPC_SET, &st);
      }
      void* at = shmat(id, nullptr, 0);
      if (at != reinterpret_cast<void*>(-1)) {
        std::memset(at, 0xff, ReadGate::kSegmentBytes);
        madvise(at, ReadGate::kSegmentBytes, MADV_REMOVE);
        shmdt(at);
      }
    }
    env->Close(h);
    return 0;
  });
  EXPECT_EQ(member.Wait(), 0);
  owner.Resume();
  const int ended = owner.Wait();
  EXPECT_EQ(ended, 0) << (ended == 200 ? "the owner's process was ended by a signal" : "the owner misread");
}

// Whoever may write the counts may write any identity there; one that is
// no gate's (outside the span of identity bytes) is not joined: reads lock,
// and a writer writes outside the gate. Each gate is held in use by the
// test's watch alone, so no other identity's byte is held to keep the
// joiner out.
TEST_F(ReadGateTest, AGateWhoseIdentityIsNoGatesIsNotJoined) {
  for (const uint64_t identity : {~uint64_t{0}, uint64_t{1} << 40, static_cast<uint64_t>(ofd::kGateIdSpan)}) {
    SCOPED_TRACE(identity);
    Put("f", "abc");
    Chmod("f", 0664);
    const int watching = MakeByHand("f", {});
    ASSERT_GE(watching, 0);
    ReadGate::Counters* counts = MapCounts("f");
    ASSERT_NE(counts, nullptr);
    counts->identity = identity;
    const Handle reader = env_->FreeHandle();
    ASSERT_EQ(ErrorOf([&] { env_->OpenForReading(reader, Path("f")); }), 0);
    EXPECT_FALSE(ReadsWithoutLock(*env_, reader, "f"));
    const Handle writer = env_->FreeHandle();
    EXPECT_EQ(ErrorOf([&] { env_->OpenShared(writer, Path("f")); }), 0);
    AppendAndFind(*env_, writer, "record", "outside the gate");
    env_->Close(writer);
    env_->Close(reader);
    close(watching);
    std::filesystem::remove(GatePath("f"));
  }
}

// An opener whose System V segments are another set than the gate's (a
// container that shares /dev/shm but not its IPC namespace), or that cannot
// make a segment (the system's count of segments reached), uses no gate:
// its reads take their locks, and its writer is refused while the gate is
// in use elsewhere, or admitted where there is none.
TEST_F(ReadGateTest, AnOpenerWithoutTheGatesSegmentsUsesNoGate) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for an IPC namespace of its own";
  Put("f", "abc");
  Chmod("f", 0644);
  // Runs `body` in a child with an IPC namespace of its own, in which no
  // segment can be made; its exit code, or -1 when the namespace cannot be
  // had.
  const auto inOtherNamespace = [&](const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
      if (unshare(CLONE_NEWIPC) != 0) _exit(99);
      std::ofstream("/proc/sys/kernel/shmmni") << 0;
      if (shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600) >= 0) _exit(98);
      int result = 97;
      try {
        result = body();
      } catch (...) {
      }
      _exit(result);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 200;
    return code == 99 ? -1 : code;
  };
  const auto lockedReaderAndWriter = [&](int writerError) {
    return [&, writerError] {
      const std::unique_ptr<Env> env = NewPosixEnv();
      const Handle reader = Open(*env, "f", true);
      if (ReadsWithoutLock(*env, reader, "f")) return 1;
      const Handle writer = env->FreeHandle();
      if (ErrorOf([&] { env->OpenShared(writer, Path("f")); }) != writerError) return 2;
      if (writerError == 0) {
        const int64_t at = env->Append(writer, Bytes("mine"));
        if (at != 3 || env->Length(writer) != 7) return 3;
        env->Close(writer);
      }
      env->Close(reader);
      return 0;
    };
  };
  {
    const Handle h = Open(*env_, "f");
    const int found = inOtherNamespace(lockedReaderAndWriter(70));
    if (found < 0) GTEST_SKIP() << "no IPC namespace of its own here";
    EXPECT_EQ(found, 0) << "with the gate in use here";
    EXPECT_TRUE(std::filesystem::exists(GatePath("f"))) << "the gate in use here was removed";
    EXPECT_TRUE(ReadsWithoutLock(*env_, h, "f")) << "the gate here was spoiled";
    env_->Close(h);
  }
  EXPECT_EQ(inOtherNamespace(lockedReaderAndWriter(0)), 0) << "with no gate";
  EXPECT_FALSE(std::filesystem::exists(GatePath("f"))) << "a gate with no segment was left";
}

// Root opening another user's file makes the gate as the owner's own
// (root's segment and object given to the owner), which the owner's
// processes join: a writer of the owner's is not refused while root uses it,
// and the owner, its last user, removes it.
TEST_F(ReadGateTest, RootMakesTheGateOfAnotherUsersFileAsTheOwners) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const uid_t kOwner = 500000 + 4 * static_cast<uid_t>(getpid() % 100000);
  const gid_t kGroup = kOwner + 2;
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  Put("f", "abc");
  Chmod("f", 0664);
  ASSERT_EQ(chown(Path("f").c_str(), kOwner, kGroup), 0);
  const std::string file = Path("f");
  // Started before root opens the file, so that it holds none of root's
  // descriptors (a forked child shares its parent's, and their locks).
  AsUser owner(kOwner, kGroup, [&](const std::function<void()>& pause) {
    pause();
    const std::unique_ptr<Env> env = NewPosixEnv();
    const Handle mine = env->FreeHandle();
    env->OpenShared(mine, file);
    const int64_t at = env->Append(mine, Bytes("owner's"));
    pause();
    env->Close(mine);
    return at == 3 ? 0 : 3;
  });
  ASSERT_TRUE(owner.Paused());
  const Handle h = Open(*env_, "f");
  ExpectGate("f", 0640, 0660);
  struct shmid_ds segment;
  ASSERT_TRUE(SegmentOf("f", segment));
  EXPECT_EQ(segment.shm_perm.cuid, 0u);
  owner.Resume();
  ASSERT_TRUE(owner.Paused()) << "the owner ended with " << owner.Wait();
  EXPECT_TRUE(ReadsWithoutLock(*env_, h, "f"));
  env_->Close(h);
  owner.Resume();
  EXPECT_EQ(owner.Wait(), 0);
  EXPECT_FALSE(std::filesystem::exists(GatePath("f"))) << "not removed by the owner, its last user";
}

// A user killed with the file open leaves its gate behind, and a file
// deleted meanwhile never has it taken up again: a sweep removes every gate
// nobody uses, and the file's next opener makes a new one and relies on it.
TEST_F(ReadGateTest, AGateNobodyUsesIsSweptAndTheNextOpenerMakesItAnew) {
  // Each case leaves the gate unused but for the test's own watch, a use
  // byte held so that no other process's sweep takes the gate before the
  // test has seen it there; the watch ends just before the test's sweep.
  struct Case {
    const char* what;
    std::function<int(const std::string& file, const std::string& gate)> leave;
  };
  mode_t gateMode = 0, segmentMode = 0;
  const Case cases[] = {
      {"a user killed with the file open",
       [&](const std::string& file, const std::string& gate) {
         int ready[2], go[2];
         if (pipe(ready) != 0 || pipe(go) != 0) return -1;
         const pid_t child = fork();
         if (child == 0) {
           const std::unique_ptr<Env> env = NewPosixEnv();
           env->OpenShared(env->FreeHandle(), file);
           char c = 'r';
           if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(1);
           _exit(0);  // no close, no Env torn down: as if killed
         }
         char c = 0;
         const int g = read(ready[0], &c, 1) == 1 ? Watch(gate) : -1;
         (void)!write(go[1], "g", 1);
         int status = 0;
         waitpid(child, &status, 0);
         for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
         return g;
       }},
      {"a gate whose segment was removed",
       [&](const std::string&, const std::string& gate) {
         const int g = MakeByHand("f", {.object = gateMode, .segment = segmentMode});
         const int id = SegmentIdAt(gate);
         return id >= 0 && shmctl(id, IPC_RMID, nullptr) == 0 ? g : -1;
       }},
  };
  // The gates of files their owner alone may write, and of those their
  // group may write too.
  for (const auto& [fileMode, objectMode, segmentModeOfFile] :
       {std::tuple<mode_t, mode_t, mode_t>{0644, 0600, 0600}, {0664, 0640, 0660}})
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << ", file " << std::oct << fileMode);
    gateMode = objectMode;
    segmentMode = segmentModeOfFile;
    Put("f", "header");
    Chmod("f", fileMode);
    const std::string gate = GatePath("f");
    const int watching = c.leave(Path("f"), gate);
    ASSERT_GE(watching, 0);
    ASSERT_TRUE(std::filesystem::exists(gate)) << "no gate left behind to sweep";
    struct stat left;
    ASSERT_EQ(stat(gate.c_str(), &left), 0);
    EXPECT_EQ(left.st_mode & 07777, gateMode);
    // The segment went with its last user.
    struct shmid_ds segment;
    EXPECT_FALSE(SegmentOf("f", segment)) << "a segment outlives its users";
    // Gates of older builds, whose users hold no use byte, are left alone.
    struct stat st;
    ASSERT_EQ(stat(Path("f").c_str(), &st), 0);
    const std::string older[] = {
        "/dev/shm/tessel-gate-v2-" + std::to_string(st.st_ino) + "-sweep-test",
        "/dev/shm/tessel-gate-" + std::to_string(st.st_ino) + "-1",
    };
    for (const std::string& name : older) close(open(name.c_str(), O_RDWR | O_CREAT, 0600));
    close(watching);
    // Another process's sweep may hold the gate locked just then (and will
    // remove it): a sweep of ours finds it gone, or removes it, soon.
    ReadGate::Sweep();
    for (int i = 0; i < 1000 && std::filesystem::exists(gate); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ReadGate::Sweep();
    }
    EXPECT_FALSE(std::filesystem::exists(gate));
    for (const std::string& name : older) {
      EXPECT_TRUE(std::filesystem::exists(name)) << name;
      std::filesystem::remove(name);
    }
    const Handle h = Open(*env_, "f");
    EXPECT_TRUE(std::filesystem::exists(gate));
    AppendAndFind(*env_, h, "record", "after the sweep");
    std::vector<std::byte> bytes(6);
    EXPECT_EQ(env_->ReadAt(h, 0, bytes), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 6), "header");
    env_->Close(h);
    EXPECT_FALSE(std::filesystem::exists(gate));
    std::filesystem::remove(Path("f"));
  }
}

// A gate some process uses stays through any sweep, whether that process
// is another or the sweeper itself; once its users are gone, it goes.
TEST_F(ReadGateTest, AGateInUseIsNeverSwept) {
  Put("f", "x");
  Chmod("f", 0644);
  const std::string gate = GatePath("f");
  {
    Holder other(Path("f"), Holder::kShared);
    ASSERT_TRUE(other.held());
    ReadGate::Sweep();
    ASSERT_TRUE(std::filesystem::exists(gate)) << "swept while another process uses it";
    // Joining it, this opener shares it with the other one (a writer of
    // another gate would be refused), and it keeps it through a sweep too.
    const Handle h = Open(*env_, "f");
    other.Release();  // ends without closing, as a killed process does
    ReadGate::Sweep();
    ASSERT_TRUE(std::filesystem::exists(gate)) << "swept while this process uses it";
    AppendAndFind(*env_, h, "y", "through the gate kept");
    env_->Close(h);
  }
  // The last opener here saw the other's lock gone and removed it; were it
  // left, a sweep would.
  ReadGate::Sweep();
  EXPECT_FALSE(std::filesystem::exists(gate));
}

// A sweep that locked a gate's use byte just as an opener found the gate
// removes it while the opener waits for the byte: the opener must not keep
// the object it found, but join the gate made under the name since, which
// every later opener shares. The opener waits so whether it attached the
// segment the object names, or found none (the users of a segment killed
// before it, or its last user removing it just then).
TEST_F(ReadGateTest, AnOpenerThatFoundAGateBeingSweptJoinsTheNewOne) {
  for (const bool segment : {true, false}) {
    SCOPED_TRACE(segment ? "a segment to attach" : "no segment");
    Put("f", "x");
    Chmod("f", 0644);
    const std::string gate = GatePath("f");
    // Locked as the sweep does, once the name is seen to stand for it still
    // (another process's sweep may take an unused gate first).
    int swept = -1;
    struct stat old, named;
    for (int attempt = 0; swept < 0 && attempt < 100; ++attempt) {
      swept = MakeByHand("f", {.object = 0600, .segment = 0600});
      ASSERT_GE(swept, 0);
      if (!segment) shmctl(SegmentIdAt(gate), IPC_RMID, nullptr);
      if (!ofd::TryLock(swept, F_WRLCK, 0, 1) || fstat(swept, &old) != 0 || stat(gate.c_str(), &named) != 0 ||
          named.st_ino != old.st_ino) {
        close(swept);
        std::filesystem::remove(gate);
        swept = -1;
      }
    }
    ASSERT_GE(swept, 0);
    Handle h = 0;
    std::thread opener([&] { h = Open(*env_, "f"); });
    // Waits until the opener waits for the byte (the kernel lists it), so
    // that it found the old object before its name goes.
    const std::string waiter = ":" + std::to_string(old.st_ino) + " ";
    bool waited = false;
    for (int i = 0; i < 10000 && !waited; ++i) {
      std::ifstream locks("/proc/locks");
      std::string line;
      while (std::getline(locks, line)) waited |= line.find("->") != std::string::npos && line.find(waiter) != std::string::npos;
      if (!waited) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(waited) << "the opener did not wait for the removal under way";
    ASSERT_EQ(unlink(gate.c_str()), 0);
    close(swept);
    opener.join();
    struct stat now;
    ASSERT_EQ(stat(gate.c_str(), &now), 0) << "the opener made no gate";
    EXPECT_NE(now.st_ino, old.st_ino);
    // Another writer shares the opener's gate: one of another gate is refused.
    const std::unique_ptr<Env> other = NewPosixEnv();
    const Handle b = other->FreeHandle();
    EXPECT_EQ(ErrorOf([&] { other->OpenShared(b, Path("f")); }), 0);
    AppendAndFind(*other, b, "y", "by the other writer");
    AppendAndFind(*env_, h, "z", "by the opener");
    EXPECT_TRUE(ReadsWithoutLock(*env_, h, "f"));
    other->Close(b);
    env_->Close(h);
    EXPECT_FALSE(std::filesystem::exists(gate));
  }
}

// Openers that come and go while sweeps run end, each time, on the one gate
// every other user of the file holds: a joiner that found a gate a sweep was
// removing makes or joins the new one, never keeps the old one (another
// opener's join would then see two identities held and use no gate, and a
// writer would be refused).
TEST_F(ReadGateTest, OpenersRacingSweepsShareOneGate) {
  Put("f", "x");
  Chmod("f", 0644);
  // The users come and go, so the gate is removed by its last user and made
  // anew again and again, and a sweep finds it between its making and its
  // maker's lock.
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::mutex mu;
  std::string why;
  auto Fail = [&](const std::string& what) {
    ++failures;
    const std::lock_guard lock(mu);
    why = what;
  };
  std::thread sweeper([&] {
    while (!done.load()) ReadGate::Sweep();
  });
  std::vector<std::thread> openers;
  for (int t = 0; t < 4; ++t) {
    openers.emplace_back([&, t] {
      for (int round = 0; round < 300; ++round) {
        const bool writable = (round + t) % 2 == 0;
        const int fd = open(Path("f").c_str(), writable ? O_RDWR : O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
          Fail("cannot open the file");
          return;
        }
        try {
          const std::unique_ptr<ReadGate> gate = ReadGate::Join(fd, st, writable);
          if (!gate) Fail("a reader found no gate it could share");
          if (gate) gate->Leave(fd);
        } catch (const std::exception& e) {
          Fail(std::string("refused: ") + e.what());
        }
        close(fd);
      }
    });
  }
  for (std::thread& t : openers) t.join();
  done = true;
  sweeper.join();
  EXPECT_EQ(failures.load(), 0) << "the last: " << why;
}

// Anyone may make an entry in /dev/shm: a FIFO at the gate's name, made by
// a user who may not even write the file, holds up no opener (opened for
// reading, a FIFO waits for a writer); the opener reads with its locks.
TEST_F(ReadGateTest, AFifoAtTheGatesNameHoldsUpNoOpener) {
  if (geteuid() != 0) GTEST_SKIP();
  const uid_t kOwner = 900000 + 4 * static_cast<uid_t>(getpid() % 100000), kMember = kOwner + 1, kStranger = kOwner + 3;
  const gid_t kGroup = kOwner + 2;
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  // In a /dev/shm of its own: in the shared one another process's sweep,
  // opening the FIFO for writing, would let a held-up open go on.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/dev/shm", "tmpfs", 0, "mode=1777") != 0)
      _exit(77);
    for (const mode_t mode : {mode_t{0664}, mode_t{0644}}) {
      Put("f", "abc");
      Chmod("f", mode);
      if (chown(Path("f").c_str(), kOwner, kGroup) != 0) _exit(10);
      const std::string file = Path("f");
      const std::string gate = GatePath("f");
      AsUser stranger(kStranger, kStranger, [&](const std::function<void()>&) { return mkfifo(gate.c_str(), 0644) == 0 ? 0 : 1; });
      if (stranger.Wait() != 0) _exit(11);
      AsUser member(kMember, kGroup, [&](const std::function<void()>&) {
        alarm(5);
        const std::unique_ptr<Env> env = NewPosixEnv();
        const Handle h = env->FreeHandle();
        env->OpenForReading(h, file);
        env->Close(h);
        return 0;
      });
      if (member.Wait() != 0) _exit(mode == 0664 ? 20 : 21);
      std::filesystem::remove(gate);
      std::filesystem::remove(file);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no /dev/shm of its own can be mounted here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "20: a member's open of a 0664 file was held up; 21: a reader's of a 0644 file";
}

// A reader in a user namespace that does not map the file's owner sees the
// owner, and every other user it does not map, as one overflow id: a
// stranger's gate object and segment for the file would read as the
// owner's. No gate is joined there; reads take their locks.
TEST_F(ReadGateTest, AReaderThatCannotTellTheOwnerFromAStrangerJoinsNoGate) {
  if (geteuid() != 0) GTEST_SKIP();
  const uid_t kOwner = 950000 + 8 * static_cast<uid_t>(getpid() % 100000), kReader = kOwner + 1, kStranger = kOwner + 3;
  const gid_t kGroup = kOwner + 2, kReaderGroup = kOwner + 4;
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  Put("f", std::string(4096, 'x'));
  Chmod("f", 0664);
  ASSERT_EQ(chown(Path("f").c_str(), kOwner, kGroup), 0);
  const std::string file = Path("f");
  const std::string gate = GatePath("f");
  struct stat fst;
  ASSERT_EQ(stat(file.c_str(), &fst), 0);
  // The stranger (not the owner, not in the file's group): a segment of its
  // own, given to a group the reader is in, and an object naming it.
  int id = -1;
  {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(kStranger) != 0 || setuid(kStranger) != 0) _exit(100);
      const int sid = shmget(IPC_PRIVATE, ReadGate::kSegmentBytes, IPC_CREAT | 0600);
      if (sid < 0) _exit(101);
      auto* seg = static_cast<ReadGate::Segment*>(shmat(sid, nullptr, 0));
      seg->mark = ReadGate::kMark;
      seg->device = fst.st_dev;
      seg->inode = fst.st_ino;
      shmdt(seg);
      struct shmid_ds ds;
      shmctl(sid, IPC_STAT, &ds);
      ds.shm_perm.gid = kReaderGroup;
      ds.shm_perm.mode = 0660;
      if (shmctl(sid, IPC_SET, &ds) != 0) _exit(102);
      const int o = open(gate.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
      const ReadGate::Named named = {ReadGate::kMark, sid};
      if (o < 0 || write(o, &named, sizeof named) != sizeof named) _exit(103);
      close(o);
      (void)!write(p[1], &sid, sizeof sid);
      _exit(0);
    }
    close(p[1]);
    ASSERT_EQ(read(p[0], &id, sizeof id), static_cast<ssize_t>(sizeof id));
    close(p[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
  }
  // The reader: its own uid and gid mapped in a user namespace of its own
  // (as a sandbox that shares /dev/shm and the IPC namespace makes one).
  const pid_t pid = fork();
  if (pid == 0) {
    const gid_t groups[] = {kReader, kReaderGroup};
    if (setgroups(2, groups) != 0 || setgid(kReader) != 0 || setuid(kReader) != 0) _exit(100);
    prctl(PR_SET_DUMPABLE, 1);
    if (unshare(CLONE_NEWUSER) != 0) _exit(104);
    const auto put = [](const char* path, const std::string& text) {
      const int f = open(path, O_WRONLY);
      return f >= 0 && write(f, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && close(f) == 0;
    };
    if (!put("/proc/self/uid_map", std::to_string(kReader) + " " + std::to_string(kReader) + " 1\n") ||
        !put("/proc/self/setgroups", "deny") ||
        !put("/proc/self/gid_map", std::to_string(kReader) + " " + std::to_string(kReader) + " 1\n"))
      _exit(105);
    const std::unique_ptr<Env> env = NewPosixEnv();
    const Handle h = env->FreeHandle();
    env->OpenForReading(h, file);
    struct shmid_ds ds;
    const bool attached = shmctl(id, IPC_STAT, &ds) == 0 && ds.shm_nattch > 0;
    env->Close(h);
    _exit(attached ? 9 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && (WEXITSTATUS(status) == 104 || WEXITSTATUS(status) == 105)) {
    shmctl(id, IPC_RMID, nullptr);
    std::filesystem::remove(gate);
    GTEST_SKIP() << "no user namespace can be made here";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0) << "9: the reader joined the stranger's gate";
  struct shmid_ds ds;
  ASSERT_EQ(shmctl(id, IPC_STAT, &ds), 0);
  const uint64_t identity = static_cast<ReadGate::Segment*>(shmat(id, nullptr, 0))->counters.identity;
  EXPECT_EQ(identity, 0u) << "the reader took up an identity in the stranger's segment";
  shmctl(id, IPC_RMID, nullptr);
  std::filesystem::remove(gate);
}

}  // namespace
}  // namespace tessel::host
