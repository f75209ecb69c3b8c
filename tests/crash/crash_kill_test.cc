// A writer killed with SIGKILL at a random moment of its appends, overwrites,
// imports or packs, round after round, while others write on. After each kill: `tessel check
// --repair` cuts any torn tail, `tessel check` then finds nothing, every
// record in the file is whole (one writer's one version, never a mix), and
// every record a writer was told was written is there, at least at the
// version it was told; only the one record the killed writer was
// overwriting may be left part new, part old (a write is cut at a page by a
// kill). A pack or an overwrite of the file killed at any moment leaves the
// old file or the new one, byte for byte, and check --repair removes the new
// file such a kill can leave beside it.
//
// TESSEL_CRASH_ROUNDS sets the number of rounds (a few in the suite;
// scripts/crash-kill.sh runs many) and prints the figures.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tessel/error.hpp"
#include "tessel/tessel.hpp"
#include "host/read_gate.hpp"
#include "tests/crash/crash_records.hpp"

namespace tessel {
namespace {

using namespace crash_testing;

// Appends version 0 of record `seq` of `writer` through the object.
void AppendFirstVersion(Tessel& db, int writer, int32_t seq) {
  db.AddNew();
  Variant w(static_cast<int16_t>(writer)), s(seq), v(int32_t{0}), c(CheckOf(writer, seq, 0)),
      pad(PadOf(0));
  db.put_Field(Variant("Writer"), w);
  db.put_Field(Variant("Seq"), s);
  db.put_Field(Variant("Version"), v);
  db.put_Field(Variant("Check"), c);
  db.put_Field(Variant("Pad"), pad);
  db.Update();
}

// A writer process: reports "seq version" on `out` after each write it was
// told succeeded. Writers 1 and 2 use the engine in process (appends and
// overwrites of their own records, as the server does for its clients);
// writer 3 runs `tessel append`; writer 4 runs `tessel import`.
// Writers stop between writes once `stop` exists (all but the one killed).
[[noreturn]] void Writer(int writer, const std::string& path, const std::string& stop, int out,
                         unsigned seed) {
  const auto stopped = [&] { return access(stop.c_str(), F_OK) == 0; };
  std::mt19937 rng(seed);
  const auto report = [&](int32_t seq, int32_t version, const char* mark = "") {
    const std::string line = mark + std::to_string(seq) + " " + std::to_string(version) + "\n";
    (void)!write(out, line.data(), line.size());
  };
  if (writer <= 2) {
    Tessel db;
    std::string p = path;
    db.OpenDataBase(p);
    std::vector<std::pair<int32_t, int32_t>> mine;  // record number, version
    for (int32_t seq = 0;; ++seq) {
      if (stopped()) _exit(0);
      try {
        if (!mine.empty() && rng() % 3 == 0) {
          const size_t pick = rng() % mine.size();
          int32_t n = mine[pick].first;
          db.put_Record(n);
          const auto stored_seq = db.get_Field(Variant("Seq")).ToI4();
          const int32_t version = mine[pick].second + 1;
          Variant v(version), c(CheckOf(writer, stored_seq, version)), pad(PadOf(version));
          db.put_Field(Variant("Version"), v);
          db.put_Field(Variant("Check"), c);
          db.put_Field(Variant("Pad"), pad);
          // Said before the write: a kill inside it may leave this one
          // record part new, part old.
          report(stored_seq, version, "~");
          db.Update();
          mine[pick].second = version;
          report(stored_seq, version);
          continue;
        }
        AppendFirstVersion(db, writer, seq);
        mine.emplace_back(db.get_Record(), 0);
        report(seq, 0);
      } catch (const Error&) {
        // A refusal (a torn tail left by a killed writer: 59) writes nothing.
      }
    }
  }
  for (int32_t seq = 0;; seq += 20) {
    if (stopped()) _exit(0);
    if (writer == 3) {
      if (RunCli({"append", path, "Writer=3", "Seq=" + std::to_string(seq), "Version=0",
                  "Check=" + std::to_string(CheckOf(3, seq, 0)), "Pad=" + PadOf(0)}) == 0)
        report(seq, 0);
      continue;
    }
    const std::string csv = path + ".in" + std::to_string(seq) + ".csv";
    {
      std::ofstream in(csv);
      in << "Writer,Seq,Version,Check,Pad\n";
      for (int32_t i = seq; i < seq + 20; ++i) in << "4," << i << ",0," << CheckOf(4, i, 0) << "," << PadOf(0) << "\n";
    }
    if (RunCli({"import", path, "--csv", csv}) == 0) {
      for (int32_t i = seq; i < seq + 20; ++i) report(i, 0);
    }
    fs::remove(csv);
  }
}

// Runs the command once to its end, for the file it makes and the time it
// takes; puts the file back as it was; then runs it again and kills it
// anywhere from its start to a little after that time. Returns the file the
// full run made and the file the killed run left.
std::pair<std::string, std::string> KillPartWay(const std::vector<std::string>& args,
                                                const std::string& path, std::mt19937& rng) {
  const std::string before = ReadFile(path);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunCli(args), 0) << args[0];
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start).count();
  std::pair<std::string, std::string> result;
  result.first = ReadFile(path);
  fs::remove(path);
  std::ofstream(path, std::ios::binary) << before;
  const pid_t pid = StartCli(args);
  // Drawn towards the start, where the new file is written and renamed:
  // the end of a run is mostly letting the old file's blocks go.
  const double u = std::uniform_real_distribution<double>(0, 1)(rng);
  std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(u * u * u * 1.2 * took)));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  result.second = ReadFile(path);
  return result;
}

// A killed pack or overwrite may leave its new file beside the database:
// check names it, --repair removes it, and check is clean after.
void LeftoversRepaired(const std::string& path, const std::string& where, Figures& f) {
  const auto leftovers = [&] {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
      n += entry.path().filename().string().starts_with(fs::path(path).filename().string() + ".tessel-new");
    return n;
  };
  const int left = leftovers();
  // The file itself was compared byte for byte; with nothing beside it
  // there is nothing more to show.
  if (left == 0) return;
  EXPECT_EQ(RunCli({"check", path}), 1) << where << ": check did not report what was left beside the file";
  ASSERT_EQ(RunCli({"check", "--repair", path}), 0) << where;
  EXPECT_EQ(leftovers(), 0) << where;
  EXPECT_EQ(RunCli({"check", path}), 0) << where << ": check not clean after --repair";
  f.leftoversRemoved += left;
}

// The one mix the kill test lets through: the start of an overwrite followed
// by the rest of the version before it, cut anywhere. Nothing else passes.
TEST(CrashKill, OnlyAnOverwriteCutPartWayPassesForACutOverwrite) {
  const std::string now = RecordBytes(1, 7, 3);
  const std::string before = RecordBytes(1, 7, 2);
  const std::string older = RecordBytes(1, 7, 1);
  const size_t R = now.size();
  struct Case {
    const char* what;
    std::string raw;
    bool passes;
  };
  const Case cases[] = {
      {"cut before its first byte", before, true},
      {"cut inside the numbers", now.substr(0, 14) + before.substr(14), true},
      {"cut inside the pad", now.substr(0, 5000) + before.substr(5000), true},
      {"written whole", now, true},
      {"the old start before the new rest", before.substr(0, 5000) + now.substr(5000), false},
      {"the rest of an older version", now.substr(0, 5000) + older.substr(5000), false},
      {"another record's rest", now.substr(0, 4) + RecordBytes(1, 8, 2).substr(4), false},
      {"a byte changed", now.substr(0, R - 1) + "#", false},
      {"too short", now.substr(0, R - 1), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsCutOverwrite(c.raw, 1, 7, 3), c.passes) << c.what;
}

// After a torn tail every append lands off the grid and must be taken back,
// however the appenders of several processes interleave: in-process
// objects appending one record, and imports appending runs of records.
// Whatever they do meanwhile, the file ends as it was, and every append
// fails with 59.
TEST(CrashKill, ConcurrentAppendsAfterATornTailLeaveTheFileAsItWas) {
  char tmpl[] = "/tmp/tessel-crash-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const std::string path = (dir / "t.tdb").string();
  Create(path);
  {
    std::ofstream torn(path, std::ios::binary | std::ios::app);
    torn << std::string(5000, 'J');
  }
  const std::string before = ReadFile(path);
  const std::string csv = (dir / "rows.csv").string();
  {
    std::ofstream in(csv);
    in << "Writer,Seq,Version,Check,Pad\n";
    for (int i = 0; i < 20; ++i) in << "4," << i << ",0,0," << PadOf(0) << "\n";
  }
  std::vector<pid_t> pids;
  for (int writer = 1; writer <= 4; ++writer) {
    const pid_t pid = fork();
    if (pid == 0) {
      int written = 0;
      if (writer <= 3) {
        Tessel db;
        std::string p = path;
        db.OpenDataBase(p);
        for (int32_t seq = 0; seq < 300; ++seq) {
          try {
            AppendFirstVersion(db, writer, seq);
            ++written;
          } catch (const Error& e) {
            if (e.number() != 59) {
              std::fprintf(stderr, "writer %d: error %d\n", writer, e.number());
              ++written;
            }
          }
        }
      } else {
        for (int i = 0; i < 10; ++i) written += RunCli({"import", path, "--csv", csv}) != 1;
      }
      _exit(written == 0 ? 0 : 1);
    }
    pids.push_back(pid);
  }
  for (const pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an append after the torn tail did not fail with 59";
  }
  const std::string after = ReadFile(path);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_TRUE(after == before);
  fs::remove_all(dir);
  // The gates the killed processes held go with their files.
  host::ReadGate::Sweep();
}

TEST(CrashKill, KilledWritersLeaveWholeRecordsAndEveryConfirmedOne) {
  const int rounds = EnvInt("TESSEL_CRASH_ROUNDS", 4);
  char tmpl[] = "/tmp/tessel-crash-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const std::string path = (dir / "c.tdb").string();
  std::mt19937 rng(EnvInt("TESSEL_CRASH_SEED", 2026));
  Figures f;
  for (int round = 0; round < rounds; ++round) {
    const std::string where = "round " + std::to_string(round);
    Create(path);
    const std::string stop = path + ".stop";
    fs::remove(stop);
    std::map<int, int> pipes;
    std::vector<pid_t> pids;
    for (int writer = 1; writer <= EnvInt("TESSEL_CRASH_WRITERS", 4); ++writer) {
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      const pid_t pid = fork();
      if (pid == 0) {
        setpgid(0, 0);  // killed with everything it started
        close(fds[0]);
        Writer(writer, path, stop, fds[1], rng());
      }
      setpgid(pid, pid);
      close(fds[1]);
      pipes[writer] = fds[0];
      pids.push_back(pid);
    }
    // One writer is killed at a random moment (each kind in turn: an engine
    // writer inside an append or an overwrite, `tessel append`, `tessel
    // import`); the others go on a while after it, then stop between writes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 40));
    const int killed = round % static_cast<int>(pids.size()) + 1;
    kill(-pids[static_cast<size_t>(killed - 1)], SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + rng() % 15));
    std::ofstream(stop).put('\n');
    std::map<int, Confirmed> confirmed;
    // Each pipe is read to its end before the writers are waited for: a
    // writer that confirms more than a pipe holds would otherwise block on
    // its write while it is waited for, and the round would never end.
    for (auto& [writer, fd] : pipes) {
      std::string text;
      char buf[4096];
      for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
      close(fd);
      size_t at = 0;
      while (true) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) break;  // a line cut by the kill was never confirmed
        int seq = 0, version = 0;
        const bool begun = text[at] == '~';
        std::sscanf(text.c_str() + at + (begun ? 1 : 0), "%d %d", &seq, &version);
        Confirmed& c = confirmed[writer];
        if (begun) {
          c.inFlight = {seq, version};
        } else {
          int32_t& v = c.version[{writer, seq}];
          v = std::max(v, version);
          if (c.inFlight == std::pair<int32_t, int32_t>{seq, version}) c.inFlight = {-1, 0};
        }
        at = end + 1;
      }
      f.confirmed += static_cast<int64_t>(confirmed[writer].version.size());
    }
    for (const pid_t pid : pids) waitpid(pid, nullptr, 0);
    CheckAndRepair(path, where, f);
    f.records += VerifyRecords(path, confirmed, killed, where, f);
    if (::testing::Test::HasFailure() && std::getenv("TESSEL_CRASH_KEEP") != nullptr) {
      fs::copy_file(path, std::getenv("TESSEL_CRASH_KEEP"), fs::copy_options::overwrite_existing);
      break;
    }

    // A pack killed at a random moment: the old file or the packed one.
    {
      Tessel db;
      std::string p = path;
      db.OpenDataBase(p);
      const int32_t count = db.get_RecordCount() > 0 ? db.get_RecordCount() : 0;
      for (int32_t n = 1; n <= count; n += 3) {
        int32_t at = n;
        db.put_Record(at);
        Variant one(int16_t{1});
        db.put_Field(Variant("Deleted"), one);
        db.Update();
      }
    }
    const std::string unpacked = ReadFile(path);
    const auto [packed, afterPack] =
        KillPartWay({"pack", path}, path, rng);
    EXPECT_TRUE(afterPack == unpacked || afterPack == packed) << where << ": a killed pack left a mixed file";
    (afterPack == packed ? f.packsNew : f.packsOld) += 1;
    LeftoversRepaired(path, where, f);

    // An overwrite (a new, empty database made over the file) killed at a
    // random moment: the old file or the new one, byte for byte.
    const std::string old = ReadFile(path);
    const auto [created, afterCreate] = KillPartWay(
        {"create", path, "--overwrite", "Writer:integer", "Seq:long", "Version:long", "Check:long",
         "Pad:text:" + std::to_string(kPadWidth)},
        path, rng);
    EXPECT_TRUE(afterCreate == old || afterCreate == created)
        << where << ": a killed overwrite left a mixed file";
    (afterCreate == created ? f.createsNew : f.createsOld) += 1;
    LeftoversRepaired(path, where, f);
    ++f.rounds;
  }
  std::printf("crash-kill: %d rounds, %lld confirmed writes, %lld records checked, %d torn tails "
              "repaired, %d overwrites of a record cut part way by the kill, killed packs left %d "
              "old and %d packed files, killed overwrites of the file %d old and %d new ones, %d "
              "leftovers removed by --repair\n",
              f.rounds, static_cast<long long>(f.confirmed), static_cast<long long>(f.records),
              f.repaired, f.cutOverwrites, f.packsOld, f.packsNew, f.createsOld, f.createsNew,
              f.leftoversRemoved);
  fs::remove_all(dir);
  // The gates the killed processes held go with their files.
  host::ReadGate::Sweep();
}

}  // namespace
}  // namespace tessel
