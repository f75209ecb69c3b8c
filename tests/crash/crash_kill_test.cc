// A writer killed with SIGKILL at a random moment of its appends, overwrites,
// imports or packs, round after round, while others write on. After each kill: `tessel check
// --repair` cuts any torn tail, `tessel check` then finds nothing, every
// record in the file is whole (one writer's one version, never a mix), and
// every record a writer was told was written is there, at least at the
// version it was told. A pack killed at any moment leaves the old file or
// the packed one, byte for byte.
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

namespace tessel {
namespace {

namespace fs = std::filesystem;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// Records span more than a page, so a kill can land inside one's write.
constexpr int kPadWidth = 30000;

int32_t CheckOf(int writer, int32_t seq, int32_t version) {
  uint32_t h = 2166136261u;
  for (const int32_t v : {writer, seq, version}) h = (h ^ static_cast<uint32_t>(v)) * 16777619u;
  return static_cast<int32_t>(h & 0x7FFFFFFF);
}
std::string PadOf(int32_t version) { return std::string(kPadWidth, static_cast<char>('a' + version % 26)); }

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the command line; returns its exit status (-1 when killed).
int RunCli(const std::vector<std::string>& args, bool quiet = true) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (quiet) {
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
    }
    std::vector<char*> argv = {const_cast<char*>(TESSEL_CLI)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TESSEL_CLI, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Confirmed {
  std::map<std::pair<int, int32_t>, int32_t> version;  // (writer, seq) -> version told written
};

// A writer process: reports "seq version" on `out` after each write it was
// told succeeded. Writers 1 and 2 use the engine in process (appends and
// overwrites of their own records, as the server does for its clients);
// writer 3 runs `tessel append`; writer 4 runs `tessel import`.
// Writers stop between writes once `stop` exists (all but the one killed).
[[noreturn]] void Writer(int writer, const std::string& path, const std::string& stop, int out,
                         unsigned seed) {
  const auto stopped = [&] { return access(stop.c_str(), F_OK) == 0; };
  std::mt19937 rng(seed);
  const auto report = [&](int32_t seq, int32_t version) {
    const std::string line = std::to_string(seq) + " " + std::to_string(version) + "\n";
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
          db.Update();
          mine[pick].second = version;
          report(stored_seq, version);
          continue;
        }
        db.AddNew();
        Variant w(static_cast<int16_t>(writer)), s(seq), v(int32_t{0}), c(CheckOf(writer, seq, 0)),
            pad(PadOf(0));
        db.put_Field(Variant("Writer"), w);
        db.put_Field(Variant("Seq"), s);
        db.put_Field(Variant("Version"), v);
        db.put_Field(Variant("Check"), c);
        db.put_Field(Variant("Pad"), pad);
        db.Update();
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

void Create(const std::string& path) {
  fs::remove(path);
  ASSERT_EQ(RunCli({"create", path, "Writer:integer", "Seq:long", "Version:long", "Check:long",
                    "Pad:text:" + std::to_string(kPadWidth)}),
            0);
}

struct Figures {
  int rounds = 0, repaired = 0, packsOld = 0, packsNew = 0;
  int64_t records = 0, confirmed = 0;
};

// Every record whole and every confirmed one present; returns the count.
int64_t VerifyRecords(const std::string& path, const std::map<int, Confirmed>& confirmed,
                      const std::string& where) {
  Tessel db;
  db.OpenDataBaseForReading(path);
  std::map<std::pair<int, int32_t>, int32_t> seen;
  int64_t count = 0;
  db.MoveFirst();
  while (db.get_RecordCount() > 0) {
    const int writer = db.get_Field(Variant("Writer")).ToI2();
    const int32_t seq = db.get_Field(Variant("Seq")).ToI4();
    const int32_t version = db.get_Field(Variant("Version")).ToI4();
    EXPECT_EQ(db.get_Field(Variant("Check")).ToI4(), CheckOf(writer, seq, version))
        << where << ": record " << db.get_Record() << " is no record anyone wrote (writer " << writer
        << ", seq " << seq << ", version " << version << ")";
    const std::string pad = db.get_Field(Variant("Pad")).text();
    EXPECT_TRUE(pad == PadOf(version))
        << where << ": record " << db.get_Record() << " of writer " << writer << " mixes two writes: version "
        << version << ", pad of " << pad.size() << " bytes from '" << pad.front() << "' to '"
        << pad.back() << "'";
    seen[{writer, seq}] = std::max(seen[{writer, seq}], version);
    ++count;
    if (db.get_EOF() != 0) break;
    db.MoveNext();
  }
  for (const auto& [writer, c] : confirmed) {
    for (const auto& [key, version] : c.version) {
      const auto it = seen.find(key);
      EXPECT_TRUE(it != seen.end() && it->second >= version)
          << where << ": writer " << key.first << " record " << key.second << " version "
          << version << " was confirmed but is not there";
    }
  }
  return count;
}

void CheckAndRepair(const std::string& path, const std::string& where, Figures& f) {
  const std::string before = ReadFile(path);
  ASSERT_EQ(RunCli({"check", "--repair", path}), 0) << where;
  if (ReadFile(path).size() != before.size()) ++f.repaired;
  ASSERT_EQ(RunCli({"check", path}), 0) << where << ": check not clean after --repair";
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
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 60));
    kill(-pids[static_cast<size_t>(round) % pids.size()], SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + rng() % 30));
    std::ofstream(stop).put('\n');
    std::map<int, Confirmed> confirmed;
    for (const pid_t pid : pids) waitpid(pid, nullptr, 0);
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
        std::sscanf(text.c_str() + at, "%d %d", &seq, &version);
        int32_t& v = confirmed[writer].version[{writer, seq}];
        v = std::max(v, version);
        at = end + 1;
      }
      f.confirmed += static_cast<int64_t>(confirmed[writer].version.size());
    }
    CheckAndRepair(path, where, f);
    f.records += VerifyRecords(path, confirmed, where);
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
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunCli({"pack", path}), 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start).count();
    const std::string packed = ReadFile(path);
    fs::remove(path);
    std::ofstream(path, std::ios::binary) << unpacked;
    const pid_t packer = fork();
    if (packer == 0) {
      freopen("/dev/null", "w", stdout);
      execl(TESSEL_CLI, TESSEL_CLI, "pack", path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Anywhere from its start to a little after an unhindered pack ended.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % (took * 6 / 5 + 1)));
    kill(packer, SIGKILL);
    waitpid(packer, nullptr, 0);
    const std::string after = ReadFile(path);
    EXPECT_TRUE(after == unpacked || after == packed) << where << ": a killed pack left a mixed file";
    (after == packed ? f.packsNew : f.packsOld) += 1;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().string().find(".tessel-new") != std::string::npos) fs::remove(entry.path());
    }
    ++f.rounds;
  }
  std::printf("crash-kill: %d rounds, %lld confirmed writes, %lld records checked, %d torn tails "
              "repaired, killed packs left %d old and %d packed files\n",
              f.rounds, static_cast<long long>(f.confirmed), static_cast<long long>(f.records),
              f.repaired, f.packsOld, f.packsNew);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tessel
