// The contract every Env keeps, run against the real file system and the
// in-memory one alike, so engine tests on MemEnv mean what they would on disk.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tessel/error.hpp"
#include "host/env.hpp"
#include "host/mem_env.hpp"
#include "host/testing/env_contract.hpp"

namespace tessel::host {
namespace {

// Where a test's files live, on one kind of Env.
class World {
 public:
  virtual ~World() = default;
  virtual Env& env() = 0;
  virtual std::string Path(const std::string& name) = 0;
  virtual void MakeFolder(const std::string& name) = 0;
  // The same files as another process sees them: for the real file system
  // an Env of its own (its own descriptors and handle table), for the
  // in-memory one the same Env.
  virtual Env& other() = 0;
};

// Each test gets a folder of its own, removed with everything in it at the end, so tests that use
// the same file names cannot meet.
class PosixWorld : public World {
 public:
  PosixWorld() : env_(NewPosixEnv()), other_(NewPosixEnv()) {
    // mkdtemp writes the final name over the X's, so the template has to be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/tessel-env-XXXXXX";
    root_ = mkdtemp(tmpl);
  }
  ~PosixWorld() override { std::filesystem::remove_all(root_); }
  Env& env() override { return *env_; }
  std::string Path(const std::string& name) override { return root_ + "/" + name; }
  void MakeFolder(const std::string& name) override { mkdir(Path(name).c_str(), 0755); }
  Env& other() override { return *other_; }

 private:
  std::unique_ptr<Env> env_;
  std::unique_ptr<Env> other_;
  std::string root_;
};

class MemWorld : public World {
 public:
  // The folder has to exist before the first file goes into it: an open in a missing folder fails
  // with 76.
  MemWorld() { env_.MakeFolder("/t"); }
  Env& env() override { return env_; }
  std::string Path(const std::string& name) override { return "/t/" + name; }
  void MakeFolder(const std::string& name) override { env_.MakeFolder(Path(name)); }
  Env& other() override { return env_; }

 private:
  MemEnv env_;
};

// The result is a view into s, not a copy. A temporary string lives to the end of the full
// expression, so Write(h, Bytes("x")) is fine, but a stored result would dangle.
std::span<const std::byte> Bytes(const std::string& s) {
  return std::as_bytes(std::span(s.data(), s.size()));
}

// The length is passed along, so zero bytes survive: a buffer of 'e' and three zeros becomes a
// string of 4 characters, not 1.
std::string Text(const std::vector<std::byte>& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// Runs `op` and returns the run-time error number it raised (0 for none).
int32_t ErrorOf(const std::function<void()>& op) {
  try {
    op();
  } catch (const Error& e) {
    return e.number();
  }
  return 0;
}

struct EnvKind {
  const char* name;
  std::function<std::unique_ptr<World>()> make;
  // GoogleTest finds this by argument-dependent lookup and prints the kind's name instead of the
  // raw bytes of the struct.
  friend void PrintTo(const EnvKind& k, std::ostream* os) { *os << k.name; }
};

class EnvContract : public ::testing::TestWithParam<EnvKind> {
 protected:
  // A fresh World for each test, so names such as "a" start out unused every time.
  void SetUp() override { world_ = GetParam().make(); }
  Env& env() { return world_->env(); }
  std::string Path(const std::string& name) { return world_->Path(name); }

  // Creates a file with these bytes through the Env itself.
  void Put(const std::string& name, const std::string& bytes) {
    const Handle h = env().FreeHandle();
    env().OpenForWriting(h, Path(name));
    env().Write(h, Bytes(bytes));
    // The close is part of the job: while the file is open for writing, the OpenShared that
    // usually follows would be refused with 70.
    env().Close(h);
  }
  Handle OpenShared(const std::string& name) {
    // FreeHandle does not set the number aside; only a successful open takes it. So each handle is
    // opened before the next one is asked for.
    const Handle h = env().FreeHandle();
    env().OpenShared(h, Path(name));
    return h;
  }

  std::unique_ptr<World> world_;
};

TEST_P(EnvContract, HandlesAreNonZeroAndFreeHandleSkipsOpenOnes) {
  Put("a", "x");
  const Handle first = env().FreeHandle();
  EXPECT_GT(first, 0);
  env().OpenShared(first, Path("a"));
  const Handle second = env().FreeHandle();
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
  // A handle in use cannot be opened again; 0 can never be opened.
  EXPECT_EQ(ErrorOf([&] { env().OpenShared(first, Path("a")); }), 55);
  EXPECT_EQ(ErrorOf([&] { env().OpenShared(0, Path("a")); }), 52);
  env().Close(first);
  // A closed number is handed out again rather than the numbers counting upwards.
  EXPECT_EQ(env().FreeHandle(), first);
  // A closed handle names nothing any more.
  EXPECT_EQ(ErrorOf([&] { env().Close(first); }), 52);
  EXPECT_EQ(ErrorOf([&] { env().Length(first); }), 52);
}

TEST_P(EnvContract, ReadsPastTheEndFillWithZerosAndCountTheRealBytes) {
  Put("a", "abcde");
  const Handle h = OpenShared("a");
  std::vector<std::byte> buf(4);
  EXPECT_EQ(env().Read(h, buf), 4u);
  EXPECT_EQ(Text(buf), "abcd");
  EXPECT_EQ(env().Tell(h), 4);
  EXPECT_EQ(env().Read(h, buf), 1u);
  // The buffer still held "abcd" from the first read, so this also shows that the three bytes past
  // the end are written as zeros and not just left alone.
  EXPECT_EQ(Text(buf), std::string("e\0\0\0", 4));
  EXPECT_EQ(env().Tell(h), 8);  // the position moves past every byte asked for
  EXPECT_EQ(env().ReadAt(h, 100, buf), 0u);
  EXPECT_EQ(Text(buf), std::string(4, '\0'));
  EXPECT_EQ(env().Length(h), 5);  // reading never lengthens the file
  env().Close(h);
}

// The position is traced through each call: "hello" ends at 5, "EL" at offset 1 ends at 3, and "!"
// at 5 makes the length 6.
TEST_P(EnvContract, WritesAtPositionsAndLengthFollows) {
  Put("a", "");
  const Handle h = OpenShared("a");
  env().Write(h, Bytes("hello"));
  EXPECT_EQ(env().Tell(h), 5);
  env().WriteAt(h, 1, Bytes("EL"));
  EXPECT_EQ(env().Tell(h), 3);
  // Without this the "!" would land at 3, over the second "l", because WriteAt moved the position.
  env().Seek(h, 5);
  env().Write(h, Bytes("!"));
  EXPECT_EQ(env().Length(h), 6);
  std::vector<std::byte> buf(6);
  EXPECT_EQ(env().ReadAt(h, 0, buf), 6u);
  EXPECT_EQ(Text(buf), "hELlo!");
  EXPECT_EQ(ErrorOf([&] { env().Seek(h, -1); }), 52);
  env().Close(h);
}

TEST_P(EnvContract, TruncateCutsBackAndLeavesThePosition) {
  Put("a", "");
  const Handle h = OpenShared("a");
  env().Append(h, Bytes("header+records"));
  env().Seek(h, 3);
  // Of the 14 bytes the first 6 stay. The position, 3, still lies inside the file and must not
  // move to either end.
  env().Truncate(h, 6);
  EXPECT_EQ(env().Length(h), 6);
  EXPECT_EQ(env().Tell(h), 3);
  std::vector<std::byte> buf(6);
  EXPECT_EQ(env().ReadAt(h, 0, buf), 6u);
  EXPECT_EQ(Text(buf), "header");
  EXPECT_EQ(env().Append(h, Bytes("!")), 6);  // appends go on from the new end
  env().Truncate(h, 0);
  EXPECT_EQ(env().Length(h), 0);
  EXPECT_EQ(ErrorOf([&] { env().Truncate(h, -1); }), 52);
  env().Close(h);
}

TEST_P(EnvContract, AppendLandsAtTheTrueEndEvenAfterAnotherOpenerGrewTheFile) {
  Put("a", "12345");
  const Handle a = OpenShared("a");
  const Handle b = OpenShared("a");
  // Moves a away from the end, so an append that went by the position would land at 1 and not at
  // 5.
  env().Seek(a, 1);
  EXPECT_EQ(env().Append(a, Bytes("xy")), 5);
  EXPECT_EQ(env().Tell(a), 7);
  // b still believes the file is where it left it; its append goes after a's.
  EXPECT_EQ(env().Append(b, Bytes("z")), 7);
  EXPECT_EQ(env().Length(a), 8);
  std::vector<std::byte> buf(8);
  env().ReadAt(a, 0, buf);
  EXPECT_EQ(Text(buf), "12345xyz");
  env().Close(a);
  env().Close(b);
}

TEST_P(EnvContract, AttributeWordTellsFoldersFromFiles) {
  world_->MakeFolder("dir");
  Put("f", "x");
  EXPECT_EQ(env().Attributes(Path("dir")), kAttrFolder);
  const uint16_t file = env().Attributes(Path("f"));
  EXPECT_NE(file, kAttrFolder);
  EXPECT_EQ(file & kAttrFolder, 0);
  EXPECT_EQ(ErrorOf([&] { env().Attributes(Path("missing")); }), 53);
  // A missing parent folder is 53 here as well, while creating a file in one gives 76.
  EXPECT_EQ(ErrorOf([&] { env().Attributes(Path("missing/f")); }), 53);
  // The explicit length keeps the zero byte inside the name. Cut at that byte, the path would name
  // the existing file "f", so it has to be refused before it reaches such a call.
  EXPECT_EQ(ErrorOf([&] { env().Attributes(std::string("f\0g", 3)); }), 64);
}

TEST_P(EnvContract, OpenForWritingCreatesOrTruncates) {
  Put("a", "old contents");
  const Handle h = env().FreeHandle();
  // The same handle serves both halves: first over a file of 12 bytes, which must come out empty,
  // then for a name that does not exist yet.
  env().OpenForWriting(h, Path("a"));
  EXPECT_EQ(env().Length(h), 0);
  env().Close(h);
  env().OpenForWriting(h, Path("new"));
  EXPECT_EQ(env().Tell(h), 0);
  env().Close(h);
  EXPECT_NE(env().Attributes(Path("new")), kAttrFolder);
}

TEST_P(EnvContract, OpenFailuresCarryTheHostsNumber) {
  world_->MakeFolder("dir");
  Put("f", "x");
  // One handle serves all the cases. Each open must fail without taking it, or the next case would
  // report 55 instead of its own number.
  const Handle h = env().FreeHandle();
  struct Case {
    const char* what;
    std::function<void()> op;
    int32_t number;
  };
  const Case cases[] = {
      {"shared open of a missing file", [&] { env().OpenShared(h, Path("missing")); }, 53},
      {"shared open of a folder", [&] { env().OpenShared(h, Path("dir")); }, 75},
      {"create in a missing folder", [&] { env().OpenForWriting(h, Path("no/f")); }, 76},
      {"probe in a missing folder", [&] { env().CreateProbe(h, Path("no/f")); }, 76},
      {"probe over an existing file", [&] { env().CreateProbe(h, Path("f")); }, 75},
      {"probe on a folder", [&] { env().CreateProbe(h, Path("dir")); }, 75},
      {"delete of a missing file", [&] { env().Delete(Path("missing")); }, 53},
      {"delete of a folder", [&] { env().Delete(Path("dir")); }, 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf(c.op), c.number) << c.what;
  }
  // None of them left a handle behind.
  EXPECT_EQ(env().FreeHandle(), h);
}

TEST_P(EnvContract, CreateProbeMakesAnEmptyFileThatCanBeRemoved) {
  const Handle h = env().FreeHandle();
  env().CreateProbe(h, Path("p"));
  EXPECT_EQ(env().Length(h), 0);
  // The probe has to be closed first, since Delete is refused while the file is held open.
  env().Close(h);
  env().Delete(Path("p"));
  EXPECT_EQ(ErrorOf([&] { env().Attributes(Path("p")); }), 53);
}

TEST_P(EnvContract, AFileBeingCreatedAdmitsNoOtherWriter) {
  const Handle w = env().FreeHandle();
  // The open comes before the second FreeHandle; otherwise both variables could hold the same
  // number and the refusal would be 55, not 70.
  env().OpenForWriting(w, Path("a"));
  const Handle other = env().FreeHandle();
  EXPECT_EQ(ErrorOf([&] { env().OpenShared(other, Path("a")); }), 70);
  EXPECT_EQ(ErrorOf([&] { env().OpenForWriting(other, Path("a")); }), 70);
  env().Close(w);
  env().OpenShared(other, Path("a"));
  env().Close(other);
}

TEST_P(EnvContract, AFileOpenSharedCannotBeTakenForCreation) {
  Put("a", "keep");
  const Handle s1 = OpenShared("a");
  const Handle s2 = OpenShared("a");  // shared opens admit each other
  const Handle w = env().FreeHandle();
  // The sharing check must come before the truncation: an open that truncates first and is refused
  // afterwards would already have lost "keep".
  EXPECT_EQ(ErrorOf([&] { env().OpenForWriting(w, Path("a")); }), 70);
  env().Close(s1);
  env().Close(s2);
  std::vector<std::byte> buf(4);
  const Handle r = OpenShared("a");
  env().Read(r, buf);
  EXPECT_EQ(Text(buf), "keep");  // the refused open truncated nothing
  env().Close(r);
}

TEST_P(EnvContract, DeleteIsRefusedWhileTheFileIsOpen) {
  Put("a", "data");
  const Handle h = OpenShared("a");
  EXPECT_EQ(ErrorOf([&] { env().Delete(Path("a")); }), 70);
  env().Write(h, Bytes("more"));  // the opener's writes still reach the named file
  env().Close(h);
  const Handle r = OpenShared("a");
  // "more" overwrites "data" from position 0, so the length stays 4. Had the refused Delete
  // removed the name, the open above would have failed with 53.
  EXPECT_EQ(env().Length(r), 4);
  env().Close(r);
  env().Delete(Path("a"));
  EXPECT_EQ(ErrorOf([&] { env().Attributes(Path("a")); }), 53);
}

TEST_P(EnvContract, DeleteRemovesExactlyThatOneFile) {
  // The star is an ordinary character of this name. Taken as a pattern it would match "ab" as
  // well, which must survive.
  Put("a*", "1");
  Put("ab", "2");
  env().Delete(Path("a*"));
  EXPECT_EQ(ErrorOf([&] { env().Attributes(Path("a*")); }), 53);
  EXPECT_NE(env().Attributes(Path("ab")), kAttrFolder);
}

// The rename every host shares is in the shared contract; a folder's name
// is taken too.
TEST_P(EnvContract, RenameNeverTakesAFoldersName) {
  Put("new", "whole");
  world_->MakeFolder("folder");
  EXPECT_EQ(ErrorOf([&] { env().Rename(Path("new"), Path("folder")); }), 75);
  // A refused rename leaves the source under its old name.
  EXPECT_NE(env().Attributes(Path("new")), kAttrFolder);
}

// A reader never sees part of one write and part of another, whether the
// write overwrites the bytes in place or appends them, and whichever kind of
// read: every read of the region is one whole pattern.
TEST_P(EnvContract, ReadsSeeOnlyWholeWritesWhileAnotherOpenerWrites) {
  constexpr size_t kRegion = 128 * 1024;
  constexpr int kAppends = 32;
  constexpr int kReads = 1000;
  const std::string patterns[] = {std::string(kRegion, 'x'), std::string(kRegion, 'y')};
  Put("a", patterns[0]);
  Env& writer = world_->other();
  // In the in-memory world both openers share one handle table, so w has to be open before a
  // handle for r is asked for.
  const Handle w = writer.FreeHandle();
  writer.OpenShared(w, Path("a"));
  const Handle r = OpenShared("a");
  std::atomic<bool> stop{false};
  std::atomic<int> writes{0};
  std::thread overwrites([&] {
    // k starts at 1, so odd rounds write 'y' through Seek and Write and even rounds write 'x'
    // through WriteAt. The first 32 rounds also append a region, after which the file stays at 33
    // regions, about 4 MiB.
    for (int k = 1; !stop.load(); ++k) {
      const std::string& p = patterns[k % 2];
      if (k % 2 == 0) {
        writer.WriteAt(w, 0, Bytes(p));
      } else {
        // The append of the round before left the position at the end of the file, so Write needs
        // this to hit the first region again.
        writer.Seek(w, 0);
        writer.Write(w, Bytes(p));
      }
      if (k <= kAppends) writer.Append(w, Bytes(p));
      writes.fetch_add(1);
    }
  });
  std::vector<std::byte> seen(kRegion);
  int torn = 0;
  auto whole = [&] {
    const std::string text = Text(seen);
    return text == patterns[0] || text == patterns[1];
  };
  for (int i = 0; i < kReads; ++i) {
    // The first region by position, and the last whole one appended so far.
    env().ReadAt(r, 0, seen);
    torn += whole() ? 0 : 1;
    // Integer division counts whole regions: a length of 393216 gives 3 - 1 = 2, so the read
    // starts at 262144. The file holds one region from the start, so the result is not negative.
    const int64_t last = env().Length(r) / static_cast<int64_t>(kRegion) - 1;
    env().Seek(r, last * static_cast<int64_t>(kRegion));
    env().Read(r, seen);
    torn += whole() ? 0 : 1;
  }
  stop.store(true);
  // The thread still uses w, the patterns and the counters, so it has to end before w is closed
  // and the totals are judged.
  overwrites.join();
  EXPECT_EQ(torn, 0) << "of " << 2 * kReads << " reads, during " << writes.load() << " writes";
  // More than 32 writes means that the writer got past its appending rounds; a run in which it
  // hardly started would prove little.
  EXPECT_GT(writes.load(), kAppends);
  env().Close(r);
  writer.Close(w);
}

// Moves over small records, while another opener overwrites them, see each
// record whole.
TEST_P(EnvContract, MovesSeeOnlyWholeRecordsWhileAnotherOpenerOverwrites) {
  constexpr size_t kRecord = 1024;
  constexpr int kRecords = 64;
  std::string initial;
  for (int n = 0; n < kRecords; ++n) initial += std::string(kRecord, 'a');
  Put("a", initial);
  Env& writer = world_->other();
  const Handle w = writer.FreeHandle();
  writer.OpenShared(w, Path("a"));
  const Handle r = OpenShared("a");
  std::atomic<bool> stop{false};
  std::thread overwrites([&] {
    std::mt19937 random(11);
    for (int k = 0; !stop.load(); ++k) {
      const auto n = static_cast<int64_t>(random() % kRecords);
      // Each write covers exactly one record with a single letter, so a record holding two
      // different letters can only come from a torn read.
      writer.WriteAt(w, n * static_cast<int64_t>(kRecord), Bytes(std::string(kRecord, static_cast<char>('a' + k % 26))));
    }
  });
  std::vector<std::byte> seen(2 * kRecord);
  int torn = 0;
  // Checks one record against its own first byte. The two records of a read are checked apart,
  // because neighbours are written separately and may rightly hold different letters.
  auto whole = [&](size_t from) {
    for (size_t i = from; i < from + kRecord; ++i)
      if (seen[i] != seen[from]) return false;
    return true;
  };
  for (int pass = 0; pass < 200; ++pass) {
    for (int step = 0; step < kRecords - 1; ++step) {
      // Even passes go forward from record 0 to 62, odd ones back from 62 to 0. Each read takes
      // two records, so 62 is the last start that stays inside the 64.
      const int n = pass % 2 == 0 ? step : kRecords - 2 - step;
      env().SeekAndRead(r, n * static_cast<int64_t>(kRecord), seen);
      torn += (whole(0) && whole(kRecord)) ? 0 : 1;
    }
  }
  stop.store(true);
  overwrites.join();
  EXPECT_EQ(torn, 0);
  env().Close(r);
  writer.Close(w);
}

const EnvKind kKinds[] = {
    {"Posix", [] { return std::unique_ptr<World>(new PosixWorld); }},
    {"Mem", [] { return std::unique_ptr<World>(new MemWorld); }},
};

// The kind's name becomes the suffix of the test name, so a failure shows which Env broke the
// rule.
INSTANTIATE_TEST_SUITE_P(Envs, EnvContract, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// The rules written once for every host, the Windows one included.
class SharedContract
    : public ::testing::TestWithParam<std::tuple<EnvKind, contract::Case>> {};

TEST_P(SharedContract, Holds) {
  const auto& [kind, rule] = GetParam();
  const std::unique_ptr<World> world = kind.make();
  // The rules know nothing of GoogleTest and report through the callback. EXPECT_TRUE does not
  // stop the test, so a rule runs on after a failed check. The lambda borrows world, which
  // outlives the run.
  const contract::Place place{world->env(), [&](const std::string& name) { return world->Path(name); },
                              [](bool ok, const std::string& what) { EXPECT_TRUE(ok) << what; }, &world->other()};
  rule.run(place);
}

INSTANTIATE_TEST_SUITE_P(Envs, SharedContract,
                         ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(contract::kCases)),
                         [](const auto& info) {
                           // Both names are needed: the same rules run for each kind, so the
                           // rule's name alone would appear twice.
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace tessel::host
